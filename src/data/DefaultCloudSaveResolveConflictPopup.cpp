/*
 * Writes the time stamps of two save headers into two labels, both through the virtual
 * SetInformation, so an override changes the text on both sides.
 */
#include "data/DefaultCloudSaveResolveConflictPopup.h"

#include <chrono>
#include <cstdio>

#include "frame/DateTime.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace kl {

void DefaultCloudSaveResolveConflictPopup::ShowInformation(const ISaveFileHeader& local, const ISaveFileHeader& remote) {
    if (LocalInformation) LocalInformation->SetText(SetInformation(local));
    if (RemoteInformation) RemoteInformation->SetText(SetInformation(remote));
}

std::string DefaultCloudSaveResolveConflictPopup::SetInformation(const ISaveFileHeader& header) {
    const auto utc = header.GetUtcTimestamp().ToUniversalTimePoint();
    // With no current engine the offset stays zero and the label shows UTC.
    std::chrono::seconds offset{0};
    if (auto* engine = engine::Engine::Current()) offset = engine->clock().LocalUtcOffset(utc);
    const DateTime local = DateTime::FromLocal(utc, std::chrono::duration_cast<std::chrono::minutes>(offset));
    // Hours 0 and 12 both leave remainder 0 and must print as 12: 00:05 gives 12:05 AM, 13:05
    // gives 1:05 PM.
    const int hour12 = local.Hour() % 12 == 0 ? 12 : local.Hour() % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%04d %d:%02d:%02d %s", local.Month(), local.Day(), local.Year(), hour12,
                  local.Minute(), local.Second(), local.Hour() < 12 ? "AM" : "PM");
    return text;
}

}  // namespace kl
