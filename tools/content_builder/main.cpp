// content-builder: the studio server's content folder for the played game (ContentBuilder.h).

#include <iostream>

#include <CLI/CLI.hpp>

#include "ContentBuilder.h"

// Turns the command line into one BuildOptions, hands it to Build and reports the result as an
// exit code, so a calling script can stop on failure.
int main(int argc, char** argv) {
    CLI::App app{"Makes the studio server's content folder from the album's sources and built bundles"};
    contentbuilder::BuildOptions options;
    std::vector<std::string> extras;
    app.add_option("--bundles", options.bundleSources, "Bundle sources (assets/Bundles)")->required();
    app.add_option("--built", options.builtBundles, "Built bundles (<packaged files>/Bundles)")->required();
    app.add_option("--remote", options.remoteBundlesConfig, "The game's RemoteBundlesConfig.json")->required();
    app.add_option("--extra", extras, "Files copied into the output as they are");
    app.add_option("--output", options.output, "The content folder to fill")->required();
    app.add_flag("--require-sprites", options.requireSprites, "Every picture the album names must be built");
    // Returns from main itself on a bad or missing option, and also on --help, so nothing below
    // runs with half-filled options.
    CLI11_PARSE(app, argc, argv);
    // Must follow the parse, which is what fills extras; without --extra the loop adds nothing.
    for (const auto& extra : extras) options.extraFiles.emplace_back(extra);
    try {
        contentbuilder::Album album = contentbuilder::Build(options);
        std::cout << "content-builder: " << album.pages.size() << " pages, " << album.stickers.size() << " stickers in "
                  << options.output.string() << "\n";
    } catch (const std::exception& e) {
        // Catching std::exception also covers filesystem and JSON errors, not just the
        // runtime_error that Build documents.
        std::cerr << "content-builder: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
