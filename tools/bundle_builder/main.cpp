// bundle-builder: packages assets/Bundles/<bundle>/ as bundle files and the manifest bundle
// "Bundles" in the packaged-files folder (README.md).

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "BundleBuilder.h"

// Returns 0 on success and 1 after printing a build fault to stderr. CLI11_PARSE returns from main
// by itself on bad arguments or a help request.
int main(int argc, char** argv) {
    CLI::App app{"Packages bundle sources as bundle files and the manifest bundle \"Bundles\""};
    std::vector<std::string> bundles;
    std::string packaged;
    std::string output;
    app.add_option("--bundles", bundles, "Folder with one sub-folder per bundle (repeatable; earlier ones win)")->required();
    // Optional: left out, the string stays empty and Build copies nothing.
    app.add_option("--packaged", packaged, "Packaged files copied into the output as they are");
    app.add_option("--output", output, "Packaged-files folder to fill (bundles go to its Bundles folder)")->required();
    CLI11_PARSE(app, argc, argv);
    try {
        // The braces fill BuildOptions by position, so their order must follow its fields: bundle
        // roots, packaged source, output.
        auto report = bundlebuilder::Build({{bundles.begin(), bundles.end()}, packaged, output});
        std::cout << "bundle-builder: " << report.bundles.size() << " bundles and the manifest; " << report.filesWritten
                  << " files written, " << report.filesRemoved << " removed\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "bundle-builder: " << e.what() << "\n";
        return 1;
    }
}
