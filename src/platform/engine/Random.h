#pragma once
// Random numbers: the engine's shared generator (thread-safe, seedable) and private seeded
// generators for code that must not disturb, or be disturbed by, other draws.

#include <cstdint>
#include <random>

namespace engine {

class RandomGenerator {
public:
    // Seeded from the machine's entropy.
    RandomGenerator();
    explicit RandomGenerator(std::uint32_t seed);

    void SetSeed(std::uint32_t seed);
    // [minInclusive, maxExclusive); minInclusive when the range is empty (so 0 for [0, 0)).
    int Range(int minInclusive, int maxExclusive);
    // [a, b], both ends included.
    float Range(float a, float b);
    double Range(double a, double b);
    // [0, 1], both ends included.
    float value();

private:
    std::mt19937 engine_;
};

class Random {
public:
    static int Range(int minInclusive, int maxExclusive);
    static float Range(float a, float b);
    static double Range(double a, double b);
    static float value();
    // Re-seeds the shared generator.
    static void InitState(std::uint32_t seed);
};

}  // namespace engine
