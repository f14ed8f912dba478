// The browser build served at the root: plain files of the web root with their types, nothing
// outside it; results posted back only with a plain name, and only when a results folder is set.
#include <httplib.h>

#include <filesystem>

#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

namespace fs = std::filesystem;

// Starts the portal with a folder of static files and a folder for posted results, then sends good
// and bad paths over HTTP. SetUp() plants a file outside the web root and a link to it, so an
// escape would show as that file's text in a response. The results folder lies one level below a
// temporary folder, where a stored name that climbs out would be found.
class WebRootTest : public PortalTest {
protected:
    // The options are changed after the base SetUp() and before restartServer(), so that the new
    // server starts with them and finds the files in place.
    void SetUp() override {
        PortalTest::SetUp();
        write(webRoot.file("index.html"), "<!doctype html><title>viewer</title>");
        // The length is given because the bytes begin with a zero, at which a plain C string would
        // end.
        write(webRoot.file("ardentix-app.wasm"), std::string("\0asm\1\0\0\0", 8));
        write(webRoot.file("ardentix-app.js"), "var Module;");
        write(webRoot.file(".hidden.js"), "secret");
        write(outside.file("secret.txt"), "outside the web root");
        fs::create_symlink(outside.file("secret.txt"), webRoot.file("link.txt"));
        options.webRoot = webRoot.path();
        options.webResultsDir = results.path() + "/sent";
        restartServer();
    }
    static void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    TestSupport::TempDir webRoot, outside, results;
};

TEST_F(WebRootTest, ServesTheWebRootsFilesWithTheirTypesAndNothingElse) {
    const struct {
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/index.html", 200, "text/html; charset=utf-8"},
        {"/ardentix-app.wasm", 200, "application/wasm"},
        {"/ardentix-app.js", 200, "text/javascript; charset=utf-8"},
        {"/missing.js", 404, nullptr},
        {"/.hidden.js", 404, nullptr},
        {"/link.txt", 404, nullptr},  // a link out of the web root
        {"/../secret.txt", 404, nullptr},
        {"/%2e%2e/secret.txt", 404, nullptr},
        {"/..%2fsecret.txt", 404, nullptr},
        {"/sub/index.html", 404, nullptr},
    };
    auto http = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = http.Get(c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.type) {
            EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
        }
        // Checked for refusals too: a 404 must not carry the file's text in its body.
        EXPECT_EQ(r->body.find("outside the web root"), std::string::npos);
    }
    EXPECT_EQ(http.Get("/ardentix-app.wasm")->body, std::string("\0asm\1\0\0\0", 8));
}

TEST_F(WebRootTest, KeepsResultsUnderPlainNamesOnly) {
    auto http = client();
    auto stored = http.Post("/web-results/state.json", "{\"ok\": true}", "application/json");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200);
    EXPECT_TRUE(fs::is_regular_file(results.path() + "/sent/state.json"));
    // Once decoded, the first name holds a slash and the last is "...json", which begins with a
    // dot like .hidden.json; run.sh differs in its ending.
    for (const char* bad : {"/web-results/..%2fescape.json", "/web-results/.hidden.json", "/web-results/run.sh",
                            "/web-results/%2e%2e.json"}) {
        SCOPED_TRACE(bad);
        auto r = http.Post(bad, "x", "application/json");
        ASSERT_TRUE(r);
        EXPECT_NE(r->status, 200);
    }
    EXPECT_FALSE(fs::exists(results.path() + "/escape.json"));
    // The one entry is state.json; a refused post that left a file here under any name would raise
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(results.path() + "/sent"), fs::directory_iterator{}), 1);

    options.webResultsDir.clear();
    restartServer();
    EXPECT_EQ(client().Post("/web-results/state.json", "{}", "application/json")->status, 404);
}

}  // namespace
}  // namespace PortalTesting
