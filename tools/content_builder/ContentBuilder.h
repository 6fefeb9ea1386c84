#pragma once
// Makes the studio server's content folder for the played game from the album's own sources, so
// that the server's catalogue and the page bundles can never disagree:
//
//   <output>/catalogue.json       every sticker of the album with its rarity
//   <output>/bundles/<page>       the built page bundles, served as content packs
//   <output>/<extra file>         other content copied as it is (adverts configuration, ...)
//
// The album is read with the game's own parsers from the page list ("PagesList" of
// base-scenes-bundle) and each page bundle's sticker data assets, and checked against the built
// bundles and the game's remote-pack list. Any disagreement stops the build, naming the file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace contentbuilder {

struct Sticker {
    std::int32_t id = 0;
    std::string rarity;
    std::string bundle;
};

struct Album {
    std::vector<std::string> pages;  // page bundles, in page order
    std::vector<Sticker> stickers;   // by increasing id
};

struct BuildOptions {
    // assets/Bundles: one folder per bundle.
    std::filesystem::path bundleSources;
    // The built bundles (<packaged-files folder>/Bundles).
    std::filesystem::path builtBundles;
    // assets/Resources/RemoteBundlesConfig.json: must list exactly the page bundles.
    std::filesystem::path remoteBundlesConfig;
    // Copied into the output folder under their own names.
    std::vector<std::filesystem::path> extraFiles;
    std::filesystem::path output;
    // Every sticker's picture and each page's icon must be in its built bundle.
    bool requireSprites = false;
};

// Reads and checks the album sources; throws std::runtime_error naming the fault.
Album ReadAlbum(const std::filesystem::path& bundleSources);
// The server's catalogue of an album.
nlohmann::json Catalogue(const Album& album);
// Title case as the album names page templates after their bundles ("page-2b" -> "Page-2B").
std::string TemplateNameOf(const std::string& bundleName);

// Writes the content folder (files through a temporary file and a rename, stale page bundles
// removed); throws std::runtime_error naming the fault.
Album Build(const BuildOptions& options);

}  // namespace contentbuilder
