#pragma once
// What the advertising network behind an SDK stand-in answers: for each ad unit or placement,
// how its next loads end (an advert or none, after how long, with which error) and what the
// player does with a shown advert (watches it, closes it early, lets the player decide, or the
// show fails; whether they click; for SDKs that report reward and close apart, their order and
// the gap between them). Tests queue answers for the next calls; the played game reads its
// script from a resource.
//
//   {"default": {"load": {"fill": true, "seconds": 2}, "show": {"outcome": "player", "seconds": 5}},
//    "REWARDED_PACK": {"load": {"fill": false, "errorCode": 1158, "error": "No fill"}}}
//
// Main thread only.

#include <deque>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sdk::adverts {

struct AdLoadScript {
    bool fill = true;
    // From the load call to its answer.
    double seconds = 1;
    int errorCode = 1158;
    std::string error = "No fill";
};

struct AdShowScript {
    enum class Outcome {
        Player,      // the placeholder waits for the player's close (the played game)
        Watch,       // watched to the end, then closed at once
        CloseEarly,  // closed `closeAfter` seconds into the countdown
        Fail,        // the SDK cannot show it: errorCode and error
    };
    Outcome outcome = Outcome::Watch;
    // The countdown of the placeholder.
    double seconds = 5;
    double closeAfter = 1;
    int errorCode = 520;
    std::string error = "Show failed";
    // The player taps "Learn more" once the advert is up.
    bool click = false;
    // Reward and close of a watched rewarded advert: the reward comes rewardGap seconds before the
    // close, or after it when rewardAfterClose.
    bool rewardAfterClose = false;
    double rewardGap = 0;
};

class AdScript {
public:
    // The entry for the key, else the "default" one, else the built-in values.
    AdLoadScript NextLoad(const std::string& key);
    AdShowScript NextShow(const std::string& key);

    // Answers of the next calls for the key (tests), used before the standing entries.
    void QueueLoad(const std::string& key, AdLoadScript load) { queuedLoads_[key].push_back(std::move(load)); }
    void QueueShow(const std::string& key, AdShowScript show) { queuedShows_[key].push_back(std::move(show)); }
    // The standing answers of a key ("default": of every key without its own).
    void SetLoad(const std::string& key, AdLoadScript load) { loads_[key] = std::move(load); }
    void SetShow(const std::string& key, AdShowScript show) { shows_[key] = std::move(show); }

    // Replaces everything with the document (see above); members that are not what they should be
    // keep the built-in value.
    void Configure(const nlohmann::json& document);
    void Clear();

    // The played game's script in the resources; a discarded document when there is none or it
    // does not parse.
    static nlohmann::json ReadResource(const std::string& path);
    static AdLoadScript ParseLoad(const nlohmann::json& json);
    static AdShowScript ParseShow(const nlohmann::json& json);

private:
    std::map<std::string, AdLoadScript> loads_;
    std::map<std::string, AdShowScript> shows_;
    std::map<std::string, std::deque<AdLoadScript>> queuedLoads_;
    std::map<std::string, std::deque<AdShowScript>> queuedShows_;
};

}  // namespace sdk::adverts
