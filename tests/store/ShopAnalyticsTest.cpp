// The store's analytics events: names, parameter order and kinds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "frame/ArgumentException.h"
#include "store/ShopAnalytics.h"

namespace {

// Makes four logging calls against a recording hub and compares the recorded events with a table
// that lists them in the same order. Names and parameters are compared as text; two parameters are
// then checked for their type as well. A separate test passes no hub and expects the constructor
// to throw, naming the argument at fault.
TEST(ShopAnalytics, EachCallSendsOneEventWithItsParametersInOrder) {
    auto hub = std::make_shared<store_test::RecordingAnalytics>();
    kl::ShopAnalytics analytics(hub);
    analytics.LogIapPurchase("pack", "BRL", "", "4.99", true);
    analytics.LogIapRequest("pack", "BRL", "id-1", "4.99");
    analytics.LogNoCurrency("id-2", "Coins", 4, 5, std::string("badge"));
    // An absent source still goes out, as the text null, so the event keeps its five parameters.
    analytics.LogVirtualTransaction("id-3", "Coins", 5, -3, std::nullopt);

    struct Expected {
        const char* name;
        std::vector<std::string> parameters;
    };
    const Expected expected[] = {
        {"kl_iap_purchase", {"product_id=pack", "kcurrency_code=BRL", "kiap_id=", "kprice=4.99", "kpurchase_restore=1"}},
        {"kl_iap_request", {"product_id=pack", "kcurrency_code=BRL", "kiap_id=id-1", "kprice=4.99"}},
        {"kl_no_currency",
         {"fail_transaction_id=id-2", "fail_transaction_credit=Coins", "fail_credit_current=4", "fail_credit_delta=5",
          "fail_transaction_source=badge"}},
        {"kl_virtual_transaction",
         {"transaction_id=id-3", "transaction_credit=Coins", "credit_current=5", "credit_delta=-3", "transaction_source=null"}},
    };
    // This must stop the test on a mismatch, because the loop and the checks after it index
    // hub->events directly.
    ASSERT_EQ(hub->events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(hub->events[i].name, expected[i].name);
        std::vector<std::string> parameters;
        for (const auto& p : hub->events[i].parameters) parameters.push_back(p.ToString());
        EXPECT_EQ(parameters, expected[i].parameters);
    }
    // The restore flag true arrives as a DOUBLE that reads 1; the text comparison alone would not
    // tell its type.
    EXPECT_EQ(hub->events[0].parameters[4].Type(), kl::ParameterType::DOUBLE);
    EXPECT_EQ(hub->events[3].parameters[3].Type(), kl::ParameterType::DOUBLE);
}

TEST(ShopAnalytics, NeedsTheHub) {
    try {
        kl::ShopAnalytics analytics(nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "analytics");
    }
}

}  // namespace
