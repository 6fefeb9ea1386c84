#pragma once
// Turns bundle sources into bundle files and the manifest bundle "Bundles" (README.md has the
// source layout). The build runs it through the bundle-builder program; tests call it directly.

#include <filesystem>
#include <string>
#include <vector>

namespace bundlebuilder {

struct BuildOptions {
    // Roots with one sub-folder per bundle (assets/Bundles, the generated placeholder art). A
    // bundle's folders in several roots are merged: for the same file path, and for bundle.json,
    // the earlier root wins. Missing roots hold nothing; with no bundle at all the manifest is
    // still made.
    std::vector<std::filesystem::path> bundleSources;
    // assets/StreamingAssets: copied as it is into the output (its own "Bundles" folder excepted).
    // Empty or missing: nothing is copied.
    std::filesystem::path packagedSource;
    // The packaged-files folder to fill; bundles go to its "Bundles" sub-folder.
    std::filesystem::path output;
};

struct BuildReport {
    std::vector<std::string> bundles;  // built, by name
    int filesWritten = 0;              // bundle files and copies whose bytes changed
    int filesRemoved = 0;              // stale files in the output's Bundles folder
};

// Throws std::runtime_error naming the source at fault: an invalid bundle or asset name, an
// unknown file kind, a duplicate entry, a bad bundle.json, an unknown or cyclic dependency.
// Files are written through a temporary file and a rename, and only when their bytes change.
BuildReport Build(const BuildOptions& options);

}  // namespace bundlebuilder
