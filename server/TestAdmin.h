#pragma once
// The /__test switches: faults, the clock, and direct changes of a player's state. Registered
// only when the server runs with --test-admin.

#include "Clock.h"
#include "ContentService.h"
#include "Database.h"
#include "FaultSwitches.h"
#include "InventoryService.h"
#include "PushService.h"
#include "Router.h"

namespace studio {

class TestAdmin {
public:
    TestAdmin(FaultSwitches& faults, Clock& clock, Database& database, InventoryService& inventory, PushService& push,
              ContentService& content)
        : faults_(faults), clock_(clock), database_(database), inventory_(inventory), push_(push), content_(content) {}

    void Register(Router& router);

private:
    FaultSwitches& faults_;
    Clock& clock_;
    Database& database_;
    InventoryService& inventory_;
    PushService& push_;
    ContentService& content_;
};

}  // namespace studio
