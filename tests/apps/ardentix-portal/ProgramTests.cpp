// The ardentix-portal program, HTTPS, and parallel clients.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <regex>
#include <thread>

#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include "ardentix-portal/ContentCheck.h"

// Passed on to posix_spawn so that the program under test gets the environment of the test
// process.
extern char** environ;

namespace PortalTesting {
namespace {

// A child process with its stdout and stderr read through pipes.
class Child {
public:
    // Takes the arguments by value because argv needs pointers to writable characters that stay
    // valid during the spawn. If a pipe can't be made, pid_ stays -1 and started() is false.
    explicit Child(std::vector<std::string> args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the write ends take the place of stdout and stderr, and the read ends are
        // closed because only the parent reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // The argument array has to end in a null pointer. argv[0] doubles as the path, and
        // posix_spawn doesn't search PATH for it.
        argv.push_back(nullptr);
        // Failure comes back as the return value, and the pid is then unspecified, so it is set to
        // -1 again.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copies of the write ends. Otherwise a pipe would never reach
        // its end and readErrors() would wait forever.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        // Ends a child that a failed check left running. Once wait() has collected it, its pid may
        // belong to another process, so it must not be signalled.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    bool started() const { return pid_ > 0; }

    // The first line on stdout, waiting at most `ms` milliseconds.
    std::string readLine(int ms) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Polls in steps of 50 milliseconds, so the deadline is checked again even when the
            // child prints nothing.
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            // Reads a single byte at a time, so nothing after the line break is taken from the
            // pipe. When the pipe closes or time runs out, whatever has arrived so far is
            // returned.
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Reads until the pipe closes, which happens when the child has exited. Calling it on a child
    // that keeps running would block.
    std::string readErrors() {
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
        return text;
    }
    int terminate() {
        kill(pid_, SIGTERM);
        return wait();
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Tells the destructor that the process has been collected.
        exited_ = true;
        // Gives the exit code, or -1 when a signal ended the process. A result of 0 from
        // terminate() therefore means that the program caught SIGTERM and left by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool exited_ = false;
};

class ProgramTest : public PortalTest {};

TEST_F(ProgramTest, ProgramPrintsItsPortAndServesUntilTerminated) {
    TestSupport::TempDir state;
    // Port 0 lets the system pick a free port, so the test has to learn it from the program's
    // first line. The program gets its own state file, since the fixture's server is also running.
    Child child({ARDENTIX_PORTAL_EXE, "--content", contentDir.path(), "--state", state.file("cli.sqlite"), "--port", "0",
                 "--fault", "*/floors:status:503"});
    ASSERT_TRUE(child.started());
    const std::string line = child.readLine(10000);
    std::smatch match;
    // The whole line has to match, and the group captures the port. The match points into the
    // line, so the line must outlive it.
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << line;
    httplib::Client cli("http://127.0.0.1:" + match[1].str());
    auto res = cli.Post("/api/v2/authorize", signInHeaders(),
                        httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const std::string token = Json::parse(res->body)["data"].get<std::string>();
    // The fault from the command line hits the floors route, while the team route in the next
    // check answers normally.
    EXPECT_EQ(cli.Get("/api/v2/project/12/floors", signedInHeaders(token))->status, 503);
    EXPECT_EQ(cli.Get("/api/v2/project/12/team", signedInHeaders(token))->status, 200);
    EXPECT_EQ(child.terminate(), 0);
}

TEST_F(ProgramTest, ProgramRefusesBadArguments) {
    TestSupport::TempDir state;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a part of what the program must print to stderr, so the rest of the wording
    // may change.
    const std::vector<Case> cases = {
        {{"--content", state.file("missing"), "--state", state.file("a.sqlite")}, "content folder not found"},
        {{"--content", contentDir.path(), "--state", state.file("b.sqlite"), "--fault", "*:explode"}, "unknown kind"},
        {{"--content", contentDir.path(), "--state", state.file("c.sqlite"), "--tls-cert", "x.pem"},
         "both a certificate and a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{ARDENTIX_PORTAL_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child child(args);
        ASSERT_TRUE(child.started());
        // The exit comes first, so that the error pipe is closed and can be read to its end.
        EXPECT_NE(child.wait(), 0);
        EXPECT_NE(child.readErrors().find(c.message), std::string::npos);
    }
}

// A self-signed certificate for 127.0.0.1, written as PEM files.
void writeCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3, the one that allows
    // extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now. The early start keeps it valid when two time
    // readings differ slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, and no configuration database is used.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The client connects by address and checks it against the alternative name, so the address
    // has to be listed there as an IP. CA:TRUE fits its second role, as the root the client loads
    // to verify the server.
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores a copy, so the extension still has to be freed here.
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions set above;
    // changing one later would make it invalid.
    X509_sign(cert, key, EVP_sha256());
    FILE* c = fopen(certPath.c_str(), "w");
    PEM_write_X509(c, cert);
    fclose(c);
    FILE* k = fopen(keyPath.c_str(), "w");
    // No cipher is given, so the key file needs no passphrase when the server loads it.
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST_F(ProgramTest, ServesHttpsWithTheGivenCertificate) {
    TestSupport::TempDir tls;
    writeCertificate(tls.file("cert.pem"), tls.file("key.pem"));
    options.tlsCert = tls.file("cert.pem");
    options.tlsKey = tls.file("key.pem");
    restartServer();
    // A search limited to position 0 is a "starts with" check.
    ASSERT_EQ(server->portalBaseUrl().rfind("https://127.0.0.1:", 0), 0u);

    httplib::SSLClient https("127.0.0.1", server->port());
    // The server's own certificate is the trusted root here. With verification on, the request
    // below succeeds only if the server presents this certificate.
    https.set_ca_cert_path(tls.file("cert.pem").c_str());
    https.enable_server_certificate_verification(true);
    auto res = https.Post("/api/v2/authorize", signInHeaders(),
                          httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);

    // Plain HTTP is not answered on the TLS port.
    httplib::Client plain("http://127.0.0.1:" + std::to_string(server->port()));
    plain.set_read_timeout(2);
    auto refused = plain.Get("/api/v2/user");
    // Either outcome is fine, a dropped connection or an error status, as long as the request
    // isn't served.
    EXPECT_TRUE(!refused || refused->status != 200);

    options.tlsKey = tls.file("missing.pem");
    server->stop();
    // Builds the server by hand because startServer() would fail the test when no port comes back.
    // The certificate is still valid here, so the missing key file is what makes the start fail.
    server = std::make_unique<Ardentix::Portal::PortalServer>(options);
    EXPECT_EQ(server->start(), -1);
    EXPECT_NE(server->lastError().find("TLS"), std::string::npos);
}

TEST_F(ProgramTest, ParallelClientsAreAllAnswered) {
    // Signs in once before the threads start, and they all share this token.
    const std::string token = signIn();
    constexpr int kThreads = 40;  // more than the worker pool and the default listen queue
    // The threads only count good answers, and the check follows after the join, so a failed
    // request shows up as a missing count.
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. Each thread has its own client, so the connections are really parallel.
        threads.emplace_back([&, t] {
            httplib::Client c(server->portalBaseUrl());
            c.set_read_timeout(20);
            for (int i = 0; i < 5; ++i) {
                // Odd threads read the project list and even ones a texture, so both the portal
                // and the model service are under load.
                auto res = (t % 2) ? c.Get("/api/v2/project/list?from=0&to=10", signedInHeaders(token))
                                   : c.Get(servicePath("v2/material/textures?id[]=812&compression=ETC2"),
                                           modelHeaders(content.projectModel.key));
                if (res && res->status == 200) ++ok;
            }
        });
    }
    for (auto& t : threads) t.join();
    // With 40 threads and 5 requests each, 200 good answers are expected.
    EXPECT_EQ(ok.load(), kThreads * 5);
}

TEST_F(ProgramTest, StartFailsClearlyOnBrokenContent) {
    struct Case {
        std::string file, text, message;
    };
    // The cases are an object where a list is expected, an account without a password, JSON that
    // is cut off, and an empty file. The message must name the file or the missing field.
    const std::vector<Case> cases = {
        {"accounts.json", "{}", "accounts.json"},
        {"accounts.json", R"([{"id":1,"email":"a@b"}])", "password"},
        {"company.json", "[", "company.json"},
        {"portal.json", "", "portal.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.text);
        TestSupport::TempDir dir;
        Ardentix::Portal::writeContentFixture(dir.path());
        // Replaces the whole file. The stream is a temporary that closes at the end of the
        // statement, so the text is on disk before the server reads it.
        std::ofstream(dir.file(c.file)) << c.text;
        // Works on a copy, so the fixture's options and its running server are not touched.
        auto o = options;
        o.contentDir = dir.path();
        // SQLite keeps this database in memory, so no state file is left behind.
        o.statePath = ":memory:";
        Ardentix::Portal::PortalServer broken(o);
        EXPECT_EQ(broken.start(), -1);
        EXPECT_NE(broken.lastError().find(c.message), std::string::npos) << broken.lastError();
    }
}

TEST_F(ProgramTest, MalformedContentRecordAnswers500AndTheServerStaysUp) {
    // Breaks the record while the server is running. The start doesn't fail on it; the fault shows
    // when the team is requested.
    std::ofstream(contentDir.file("projects/12/team.json")) << "{not json";
    const auto headers = signedInHeaders(signIn());
    auto res = client().Get("/api/v2/project/12/team", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(parse(res)["status"], 500);
    // Only the route that needs the broken record fails; another route of the same project still
    // answers.
    EXPECT_EQ(client().Get("/api/v2/project/12/floors", headers)->status, 200);
}

}  // namespace
}  // namespace PortalTesting

namespace PortalTesting {
namespace {

TEST(ContentCheck, FixtureHasOnlyItsDeliberateFault) {
    TestSupport::TempDir dir;
    Ardentix::Portal::writeContentFixture(dir.path());
    const auto problems = Ardentix::Portal::checkContent(dir.path());
    // The fixture contains one bad texture on purpose, and the texture test expects a 500 for the
    // same id 814. A second problem here means that the fixture or the checker has changed.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("texture 814.etc2 does not match"), std::string::npos) << problems[0];
}

TEST(ContentCheck, BrokenReferencesAreListed) {
    TestSupport::TempDir dir;
    Ardentix::Portal::writeContentFixture(dir.path());
    // Each of the next five steps breaks a different kind of reference, and all five have to be
    // reported in one run, so the check may not stop at the first problem.
    std::filesystem::remove(dir.file("projects/12/versions/1.1.0/bundle.glb"));
    std::filesystem::remove(dir.file("projects/12/documents/brochure.pdf"));
    std::filesystem::remove(dir.file("library-items/55/bundle.glb"));
    std::filesystem::remove(dir.file("textures/812.etc"));
    // Gives model 601 a key that another model already has. Keys pick the model for a request, so
    // they have to be unique.
    std::ofstream(dir.file("models/601/model.json")) << R"({"id":601,"key":"model-key-501-a1b2c3","kind":"library"})";
    const auto problems = Ardentix::Portal::checkContent(dir.path());
    // Looks for the text inside any of the problems, so their order and the words around it don't
    // matter.
    auto has = [&](const std::string& text) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("version 1.1.0 has no bundle.glb"));
    EXPECT_TRUE(has("document brochure.pdf has no file"));
    EXPECT_TRUE(has("library-items/55: missing bundle.glb"));
    EXPECT_TRUE(has("texture 812 has no .etc file"));
    EXPECT_TRUE(has("key is used by another model"));

    Child child({ARDENTIX_PORTAL_EXE, "--content", dir.path(), "--check"});
    // In check mode the program ends by itself with exit code 1 when there are problems, and lists
    // them on stderr.
    EXPECT_EQ(child.wait(), 1);
    EXPECT_NE(child.readErrors().find("version 1.1.0 has no bundle.glb"), std::string::npos);
}

}  // namespace
}  // namespace PortalTesting
