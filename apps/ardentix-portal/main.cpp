// ardentix-portal: serves the demo content as the customer portal and the model service.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include <CLI/CLI.hpp>

#include "ardentix-portal/ContentCheck.h"
#include "ardentix-portal/PortalServer.h"

namespace {
// The handler does nothing but set this flag, as little else is allowed inside a signal handler;
// the loop at the end of main polls it and does the real shutdown on the main thread.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

// Exit codes: 0 after a normal stop or a consistent content check, 1 when the check finds problems
// or the server cannot start, 2 when --state is missing or a fault rule does not parse. Argument
// errors return CLI11's own code.
int main(int argc, char** argv) {
    using namespace Ardentix::Portal;
    CLI::App cli{"Stand-in customer portal and model service"};
    PortalOptions options;
    std::vector<std::string> faultTexts;
    bool verbose = false;
    cli.add_option("--content", options.contentDir, "content folder (written by ardentix-content)")->required();
    std::string statePath;
    bool check = false;
    // Not marked required() because --check works without it; the test after the check enforces it
    // for serving.
    cli.add_option("--state", statePath, "SQLite state file (accounts, tokens, saved layouts); required to serve");
    cli.add_flag("--check", check, "check the content folder's references, print the problems and exit");
    cli.add_option("--port", options.port, "port; 0 picks a free one")->default_val(0);
    cli.add_option("--host", options.host, "address to listen on")->default_val("127.0.0.1");
    cli.add_option("--tls-cert", options.tlsCert, "PEM certificate: serve HTTPS");
    cli.add_option("--tls-key", options.tlsKey, "PEM private key of the certificate");
    cli.add_option("--model-service-path", options.modelServicePath, "origin path of the model service")->default_val("/lumeo");
    cli.add_option("--admin-key", options.adminKey, "x-admin-key for the /admin routes (disabled without)");
    cli.add_option("--fault", faultTexts, "ROUTE-PATTERN:KIND[:ARG]; kinds delay, status, truncate, garbage, close, fail-first");
    cli.add_option("--threads", options.threads, "worker threads")->default_val(32);
    cli.add_option("--temp-link-seconds", options.temporaryLinkLifetimeSeconds, "lifetime of temporary document links");
    cli.add_option("--web-root", options.webRoot, "folder of the viewer's browser build (build/web/site), served at /")
        ->check(CLI::ExistingDirectory);
    // Needs no existing folder, unlike --web-root: the upload route creates it when a result
    // arrives.
    cli.add_option("--web-results", options.webResultsDir,
                   "folder for what a browser test page sends back (POST /web-results/NAME)");
    cli.add_flag("--verbose", verbose, "log each request to stderr");
    CLI11_PARSE(cli, argc, argv);

    if (check) {
        const auto problems = checkContent(options.contentDir);
        for (const auto& problem : problems) std::cerr << problem << "\n";
        std::cout << (problems.empty() ? "content is consistent" : std::to_string(problems.size()) + " problem(s)") << std::endl;
        return problems.empty() ? 0 : 1;
    }
    if (statePath.empty()) {
        std::cerr << "ardentix-portal: --state is required\n";
        return 2;
    }
    options.statePath = statePath;
    // The command line wins; the environment is read only when --admin-key is absent or empty, and
    // lets the key stay out of the process's argument list.
    if (options.adminKey.empty()) {
        if (const char* key = std::getenv("ARDENTIX_PORTAL_ADMIN_KEY")) options.adminKey = key;
    }
    // The first rule that does not parse ends the run before the server starts, so it never serves
    // with only some of the requested faults.
    for (const auto& text : faultTexts) {
        std::string error;
        auto rule = parseFaultRule(text, &error);
        if (!rule) {
            std::cerr << "ardentix-portal: " << error << "\n";
            return 2;
        }
        options.faults.push_back(*rule);
    }
    if (verbose) {
        // Static, so the lambda can use it without a capture; it keeps lines from concurrent
        // requests from mixing.
        static std::mutex logMutex;
        options.log = [](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::cerr << line << "\n";
        };
    }

    PortalServer server(options);
    const int port = server.start();
    if (port < 0) {
        std::cerr << "ardentix-portal: " << server.lastError() << "\n";
        return 1;
    }
    // Installed only once the server has started; until then a signal has its default effect and
    // ends the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // std::endl flushes, so a program reading this through a pipe gets the address at once.
    std::cout << "listening on " << server.origin() << std::endl;
    std::cout << "model service on " << server.modelServiceBaseUrl() << std::endl;
    while (!stopRequested && server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reached within about 100 ms of a signal, or when the server stops running by itself; both
    // return 0.
    server.stop();
    return 0;
}
