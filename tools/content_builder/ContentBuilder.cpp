/*
 * Checks that the sticker album's sources, its remote bundle list and its built bundles agree,
 * then publishes them as a catalogue and a folder of page bundles. ReadAlbum gathers pages and
 * stickers from the sources, and Build holds the other inputs against that result. The checks come
 * before the first write, so a mismatch leaves the output as it was. The built bundles must
 * already exist when Build runs, since they are inspected and copied but not made here.
 */
#include "ContentBuilder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "game/album/AlbumPageController.h"
#include "game/downloads/RemoteBundlesConfig.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/base/AtomicFile.h"
#include "platform/engine/bundles/BundleArchive.h"

namespace fs = std::filesystem;

namespace contentbuilder {
namespace {

[[noreturn]] void Fault(const fs::path& where, const std::string& what) {
    throw std::runtime_error(where.string() + ": " + what);
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fault(file, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parser's exception lacks the file's name, so it is turned into a fault that carries it.
nlohmann::json ReadJson(const fs::path& file) {
    try {
        return nlohmann::json::parse(ReadText(file));
    } catch (const nlohmann::json::exception& e) {
        Fault(file, std::string("is not JSON: ") + e.what());
    }
}

void Write(const fs::path& file, const std::string& bytes) {
    if (auto written = base::WriteFileAtomically(file, bytes, {.createFolders = true}); !written) Fault(file, written.Error());
}

}  // namespace

std::string TemplateNameOf(const std::string& bundleName) { return game::AlbumPageController::ToTitleCase(bundleName); }

// Walks the pages in list order and cross-checks every sticker against its file name, folder and
// page. The list fixes the page order; the stickers come out sorted by id.
Album ReadAlbum(const fs::path& bundleSources) {
    const fs::path listFile =
        bundleSources / game::PagesListDataAsset::BUNDLE_NAME / (std::string(game::PagesListDataAsset::ASSET_NAME) + ".json");
    auto list = game::PagesListDataAsset::FromJson(ReadJson(listFile));
    if (!list) Fault(listFile, list.Error());
    if ((*list)->PageBundles.empty()) Fault(listFile, "the album has no page");

    Album album;
    for (std::size_t index = 0; index < (*list)->PageBundles.size(); ++index) {
        const game::AlbumPageBundle& page = (*list)->PageBundles[index];
        const fs::path folder = bundleSources / page.bundleName;
        if (!fs::is_directory(folder)) Fault(folder, "the page list names this page bundle, which has no sources");
        std::set<std::int32_t> found;
        std::string pageName;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json" || entry.path().filename() == "bundle.json")
                continue;
            nlohmann::json json = ReadJson(entry.path());
            // Other JSON may lie in a page's folder and is passed over; from here on the file
            // claims to be a sticker, so errors in it are faults.
            if (!json.is_object() || json.value("$type", "") != game::StickerDataAsset::TYPE_NAME) continue;
            auto sticker = game::StickerDataAsset::FromJson(json);
            if (!sticker) Fault(entry.path(), sticker.Error());
            const game::StickerDataAsset& s = **sticker;
            // The asset's name is its file's name: the game finds sticker 12 as the asset "12".
            if (entry.path().stem().string() != std::to_string(s.Id)) Fault(entry.path(), "is not named after its sticker id");
            if (s.AssetBundleName != page.bundleName)
                Fault(entry.path(), "names another bundle than its own: " + s.AssetBundleName);
            // PageId counts from 1 while the index counts from 0: stickers of the first listed
            // page need PageId 1, those of the third need 3.
            if (s.PageId != static_cast<std::int32_t>(index + 1))
                Fault(entry.path(), "its PageId is not its page's place in the page list");
            // The first non-empty name read becomes the page's, and later stickers must match it.
            if (pageName.empty()) pageName = s.PageName;
            if (s.PageName != pageName) Fault(entry.path(), "its PageName differs from the page's other stickers");
            found.insert(s.Id);
            album.stickers.push_back({s.Id, game::ToString(s.RarityLevel), page.bundleName});
        }
        // Compared as sets, so the order in the list is irrelevant, but a difference either way is
        // a fault: with 1, 2 and 3 listed, both a missing 3 and an extra 4 fail.
        const std::set<std::int32_t> listed(page.stickerIds.begin(), page.stickerIds.end());
        if (found != listed) Fault(folder, "its sticker data assets differ from the stickers the page list gives it");
        album.pages.push_back(page.bundleName);
    }
    // Stickers were collected page by page in directory order; sorting gives the catalogue a
    // stable order.
    std::sort(album.stickers.begin(), album.stickers.end(), [](const Sticker& a, const Sticker& b) { return a.id < b.id; });
    return album;
}

// Carries id and rarity only; the bundle name stays internal. The nested braces in the return make
// an object with one member, not a list.
nlohmann::json Catalogue(const Album& album) {
    nlohmann::json stickers = nlohmann::json::array();
    for (const auto& s : album.stickers) stickers.push_back({{"id", s.id}, {"rarity", s.rarity}});
    return {{"stickers", stickers}};
}

Album Build(const BuildOptions& options) {
    Album album = ReadAlbum(options.bundleSources);

    // The game fetches exactly the page bundles as remote packs.
    auto remote = game::RemoteBundlesConfig::FromJson(ReadJson(options.remoteBundlesConfig));
    const std::set<std::string> remoteNames(remote->RemoteDlcs.begin(), remote->RemoteDlcs.end());
    const std::set<std::string> pageNames(album.pages.begin(), album.pages.end());
    // The set comparison ignores repeats, so the sizes are compared too: a, a, b shrinks to two
    // names against three listed and is refused.
    if (remoteNames != pageNames || remoteNames.size() != remote->RemoteDlcs.size()) {
        Fault(options.remoteBundlesConfig, "must list every page bundle once, and nothing else");
    }

    // Each built page bundle holds its template, its stickers' data assets and, with art, their pictures.
    std::map<std::int32_t, const Sticker*> byId;
    for (const auto& s : album.stickers) byId[s.id] = &s;
    for (const auto& page : album.pages) {
        const fs::path built = options.builtBundles / page;
        auto read = engine::BundleArchive::ReadFile(built);
        if (!read.Ok()) Fault(built, "is not a sound bundle: " + read.Error());
        // Name and type must match on the same entry, because one name can occur under several
        // types.
        auto has = [&](const std::string& name, const std::string& type) {
            return std::any_of(read->entries.begin(), read->entries.end(),
                               [&](const engine::BundleEntry& e) { return e.name == name && e.type == type; });
        };
        if (!has(TemplateNameOf(page), engine::BundleArchive::TEMPLATE_TYPE))
            Fault(built, "has no page template " + TemplateNameOf(page));
        // Art is optional: without requireSprites, neither the page icon nor the sticker pictures
        // are demanded.
        if (options.requireSprites && !has(game::PagesListDataAsset::PAGE_ICON_NAME, "Sprite")) Fault(built, "has no page icon");
        for (const auto& s : album.stickers) {
            if (s.bundle != page) continue;
            if (!has(std::to_string(s.id), game::StickerDataAsset::TYPE_NAME))
                Fault(built, "lacks the data asset of sticker " + std::to_string(s.id));
        }
        if (options.requireSprites) {
            // The album does not keep picture names, so the sources are read again. JSON that does
            // not load as a sticker is skipped here; ReadAlbum has already refused broken sticker
            // files.
            for (const auto& entry : fs::recursive_directory_iterator(options.bundleSources / page)) {
                if (!entry.is_regular_file() || entry.path().extension() != ".json" || entry.path().filename() == "bundle.json")
                    continue;
                auto sticker = game::StickerDataAsset::FromJson(ReadJson(entry.path()));
                if (sticker && !has((*sticker)->ImageFileName, "Sprite"))
                    Fault(built, "has no picture " + (*sticker)->ImageFileName);
            }
        }
    }

    Write(options.output / "catalogue.json", Catalogue(album).dump(2) + "\n");
    const fs::path bundlesOut = options.output / "bundles";
    // The built archive is copied byte for byte, so whatever was computed over its bytes still
    // holds.
    for (const auto& page : album.pages) Write(bundlesOut / page, ReadText(options.builtBundles / page));
    std::error_code ec;
    // Removes bundles of pages no longer in the album. The error_code overloads keep a failed
    // listing or removal from throwing.
    for (auto it = fs::directory_iterator(bundlesOut, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && !pageNames.contains(it->path().filename().string())) fs::remove(it->path(), ec);
    }
    // Only the file name is kept, so "a/x.json" lands as "x.json". Being written last, an extra
    // file replaces an earlier one of the same name, the catalogue included.
    for (const auto& extra : options.extraFiles) Write(options.output / extra.filename(), ReadText(extra));
    return album;
}

}  // namespace contentbuilder
