#pragma once
// Random draws from one seed, so a generated side or corpus is the same on every run.
#include <cstdint>
#include <random>

namespace swtest {

class TDraw {
public:
    explicit TDraw(uint64_t seed) : fRng(seed) {}
    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(fRng); }
    int Integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(fRng); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    double Gauss() { return std::normal_distribution<double>(0, 1)(fRng); }
    double Exponential(double rate) { return std::exponential_distribution<double>(rate)(fRng); }

private:
    std::mt19937_64 fRng;
};

}  // namespace swtest
