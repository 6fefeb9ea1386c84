/*
 * Reads the stored variant through std::get_if, so asking for the kind it does not hold yields an
 * empty text or 0 instead of throwing.
 */
#include "frame/AnalyticsParameter.h"

#include "frame/Extensions.h"

namespace kl {

const std::string& AnalyticsParameter::StringValue() const {
    // Static, because the returned reference must outlive the call.
    static const std::string none;
    const std::string* text = std::get_if<std::string>(&value_);
    return text ? *text : none;
}

double AnalyticsParameter::DoubleValue() const {
    const double* number = std::get_if<double>(&value_);
    return number ? *number : 0.0;
}

std::string AnalyticsParameter::ToString() const {
    if (type_ == ParameterType::DOUBLE) return Extensions::FormatInvariant("{0}={1}", key_, DoubleValue());
    return Extensions::FormatInvariant("{0}={1}", key_, StringValue());
}

}  // namespace kl
