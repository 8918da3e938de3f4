// What one operation of the software extended type costs beside the same
// operation of the x87 unit, on operands like the game's (singles from
// 0.001 to 1000, either sign), and what the number reader's powers of ten
// cost.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "platform/soft_extended.h"

namespace {

constexpr size_t kOperands = 1024;  // a power of two

template <class T>
std::array<T, kOperands> GameLikeOperands(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> magnitude(-3, 3);
  std::array<T, kOperands> out{};
  for (T& v : out) {
    const float f = std::pow(10.0f, magnitude(rng));
    v = T(rng() % 2 ? f : -f);
  }
  return out;
}

template <class T, class Operation>
void RunBinary(benchmark::State& state, Operation operation) {
  const auto a = GameLikeOperands<T>(1), b = GameLikeOperands<T>(2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(a[i], b[i]));
    i = (i + 1) % kOperands;
  }
}

template <class T>
void BM_Add(benchmark::State& state) {
  RunBinary<T>(state, [](T x, T y) { return x + y; });
}
template <class T>
void BM_Multiply(benchmark::State& state) {
  RunBinary<T>(state, [](T x, T y) { return x * y; });
}
template <class T>
void BM_Divide(benchmark::State& state) {
  RunBinary<T>(state, [](T x, T y) { return x / y; });
}
template <class T>
void BM_Compare(benchmark::State& state) {
  RunBinary<T>(state, [](T x, T y) { return x < y; });
}
template <class T>
void BM_ToFloat(benchmark::State& state) {
  RunBinary<T>(state, [](T x, T) { return static_cast<float>(x); });
}
template <class T>
void BM_FromFloat(benchmark::State& state) {
  RunBinary<float>(state, [](float x, float) { return T(x); });
}

// A plane's step as the game takes it: a stored single plus a stored single,
// compared with a constant and stored again.
template <class T>
void BM_PlaneStep(benchmark::State& state) {
  float x = 2;
  const float step = 0.011f;
  for (auto _ : state) {
    const T sum = T(x) + T(step);
    x = sum > T(265) ? 2.0f : static_cast<float>(sum);
    benchmark::DoNotOptimize(x);
  }
}

#define VQ_BOTH(name)                   \
  BENCHMARK_TEMPLATE(name, long double); \
  BENCHMARK_TEMPLATE(name, vq::SoftExtended)
VQ_BOTH(BM_Add);
VQ_BOTH(BM_Multiply);
VQ_BOTH(BM_Divide);
VQ_BOTH(BM_Compare);
VQ_BOTH(BM_ToFloat);
VQ_BOTH(BM_FromFloat);
VQ_BOTH(BM_PlaneStep);

// The reader's scaling: 10^n for a short field and for a long exponent.
void BM_SoftTenToThe(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) benchmark::DoNotOptimize(vq::SoftTenToThe(n));
}
BENCHMARK(BM_SoftTenToThe)->Arg(5)->Arg(38)->Arg(300)->Arg(4932);

void BM_NativeTenToThe(benchmark::State& state) {
  const auto n = static_cast<long double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(std::pow(10.0L, n));
}
BENCHMARK(BM_NativeTenToThe)->Arg(5)->Arg(38)->Arg(300)->Arg(4932);

}  // namespace
