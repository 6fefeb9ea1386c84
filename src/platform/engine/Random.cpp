/*
 * Draws integers and floating-point numbers from a Mersenne Twister, either one owned by a
 * RandomGenerator or the single one behind the static Random functions. Those functions take
 * g_mutex and forward to the shared generator, while a RandomGenerator used directly has no lock
 * of its own.
 */
#include "platform/engine/Random.h"

#include <algorithm>
#include <mutex>

namespace engine {

RandomGenerator::RandomGenerator() : engine_(std::random_device{}()) {}
RandomGenerator::RandomGenerator(std::uint32_t seed) : engine_(seed) {}

void RandomGenerator::SetSeed(std::uint32_t seed) { engine_.seed(seed); }

int RandomGenerator::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes both its bounds, so the upper one drops by one: Range(0, 3) draws
    // 0, 1 or 2. The early return above keeps Range(0, 0) from passing the invalid bounds 0 and
    // -1.
    std::uniform_int_distribution<long long> d(minInclusive, static_cast<long long>(maxExclusive) - 1);
    return static_cast<int>(d(engine_));
}

double RandomGenerator::Range(double a, double b) {
    // A draw over [0, max] divided by max reaches both ends.
    double u =
        static_cast<double>(engine_() - std::mt19937::min()) / static_cast<double>(std::mt19937::max() - std::mt19937::min());
    double v = a + (b - a) * u;
    // Rounding in the sum can step just past an end. The bounds are ordered first because a may
    // exceed b: Range(5.0, 2.0) with u = 0.5 gives 3.5.
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

float RandomGenerator::Range(float a, float b) {
    float v = static_cast<float>(Range(static_cast<double>(a), static_cast<double>(b)));
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

float RandomGenerator::value() { return Range(0.0f, 1.0f); }

namespace {
std::mutex g_mutex;
RandomGenerator& Shared() {
    // Built on first use with an entropy seed, which holds until InitState. Callers must hold
    // g_mutex, since each draw changes the state.
    static RandomGenerator generator;
    return generator;
}
}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    std::lock_guard lock(g_mutex);
    return Shared().Range(minInclusive, maxExclusive);
}
float Random::Range(float a, float b) {
    std::lock_guard lock(g_mutex);
    return Shared().Range(a, b);
}
double Random::Range(double a, double b) {
    std::lock_guard lock(g_mutex);
    return Shared().Range(a, b);
}
float Random::value() {
    std::lock_guard lock(g_mutex);
    return Shared().value();
}
void Random::InitState(std::uint32_t seed) {
    std::lock_guard lock(g_mutex);
    Shared().SetSeed(seed);
}

}  // namespace engine
