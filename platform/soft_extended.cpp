/*
 * Computes 10^n in the x87 extended format, as the native powl gives it, with integer arithmetic
 * alone. SoftTenToThe answers infinity for powers out of range. Otherwise 5^n is built as a list
 * of 64-bit limbs, cut to a 128-bit window and rounded once by SoftExtended::Scaled, and the
 * result is moved by one unit where the correction table lists n. On x86 the code also copies
 * values between SoftExtended and the native long double bit for bit.
 */
#include "platform/soft_extended.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vq {
namespace {

using soft_extended::Wide128;

// From 10^4933 on, powers of ten are beyond the largest finite value.
constexpr int64_t kFirstInfinitePower = 4933;

// 5^n exactly, as 64-bit limbs from the lowest.
std::vector<uint64_t> PowerOfFive(int64_t n) {
  // Taking 27 factors of five per pass keeps the passes over the limbs few: 5^60 needs two of them
  // and a last one by 5^6 = 15,625.
  constexpr uint64_t kFiveTo27 = 7450580596923828125u;  // the largest power of 5 in 64 bits
  std::vector<uint64_t> limbs{1};
  const auto multiply = [&](uint64_t factor) {
    uint64_t carry = 0;
    for (uint64_t& limb : limbs) {
      // Cannot overflow: the largest limb times the largest factor plus the largest carry is (2^64
      // - 1) x 2^64, still below 2^128.
      const Wide128 product = Wide128{limb} * factor + carry;
      limb = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    // A limb is added only for a nonzero carry, so the top limb is never zero.
    // CorrectlyRoundedTenToThe relies on that when it counts the bits from limbs.back().
    if (carry != 0) limbs.push_back(carry);
  };
  for (; n >= 27; n -= 27) multiply(kFiveTo27);
  // At most 26 factors remain here, so rest fits in 64 bits. With none left it stays 1 and the
  // last pass changes nothing.
  uint64_t rest = 1;
  for (; n > 0; --n) rest *= 5;
  multiply(rest);
  return limbs;
}

// 10^n = 5^n x 2^n rounded once: the top 128 bits of 5^n, any bit below
// them folded into the lowest one, far below the rounding place.
SoftExtended CorrectlyRoundedTenToThe(int64_t n) {
  const std::vector<uint64_t> limbs = PowerOfFive(n);
  const int length = static_cast<int>(64 * (limbs.size() - 1)) + soft_extended::BitLength(limbs.back());
  // The number of low bits that do not fit the window. 5^55 has exactly 128 bits, so up to there
  // nothing is cut; 5^60 has 140 bits and loses its lowest 12.
  const int from = std::max(0, length - 128);
  Wide128 window = 0;
  bool sticky = false;
  for (size_t i = 0; i < limbs.size(); ++i) {
    // For 5^60, from is 12 and the three limbs land at -12, 52 and 116: the first loses 12 bits,
    // and the 12 bits of the last end exactly at the window's top.
    const int place = static_cast<int>(64 * i) - from;  // where the limb's lowest bit lands
    if (place >= 0) {
      window |= Wide128{limbs[i]} << place;
    } else if (place > -64) {
      // The limb straddles the window's lower edge: its upper part goes in, and the left shift
      // isolates the bits that fall out. With place between -63 and -1 both shift counts stay
      // within 1 to 63; a shift by 64 would be undefined.
      window |= Wide128{limbs[i] >> -place};
      sticky = sticky || (limbs[i] << (64 + place)) != 0;
    } else {
      sticky = sticky || limbs[i] != 0;
    }
  }
  // When bits were cut, the window is a full 128 bits wide and rounding keeps its top 64, so the
  // sticky bit can only tell a true tie from a value just above it. The exponent restores the bits
  // cut off and adds the factor 2^n: for 10^60 it is 12 + 60 = 72.
  return SoftExtended::Scaled(false, window | Wide128{sticky}, from + static_cast<int>(n));
}

// Where the native library's powl(10, n) (at run time: a compiler folds a
// constant power to the correctly rounded one) is one unit in the last place
// off the correctly rounded power: n and the direction of the difference.
// soft_extended_test compares every power with the native library's and
// names each exponent where they differ.
struct PowerCorrection {
  int16_t power;
  // Added to the correctly rounded significand: 1 when the native result is the next value up, -1
  // when it is the next one down.
  int8_t units;
};
// Must stay in ascending order of power, with each power listed once, because SoftTenToThe finds
// its entry by binary search.
constexpr PowerCorrection kPowerCorrections[] = {
    {43, 1}, {70, -1}, {73, 1}, {95, -1}, {104, 1}, {131, -1}, {136, 1}, {141, -1}, {143, 1},
    {152, 1}, {158, 1}, {164, 1}, {185, -1}, {192, -1}, {200, -1}, {216, 1}, {222, 1}, {247, 1},
    {251, -1}, {255, 1}, {257, 1}, {259, -1}, {262, -1}, {275, 1}, {282, 1}, {294, -1}, {316, 1},
    {321, 1}, {324, 1}, {327, 1}, {334, 1}, {346, 1}, {355, 1}, {359, -1}, {362, 1}, {365, 1},
    {371, 1}, {376, 1}, {380, -1}, {387, -1}, {393, 1}, {401, 1}, {411, 1}, {415, 1}, {418, 1},
    {422, -1}, {423, -1}, {425, 1}, {439, -1}, {446, 1}, {449, -1}, {458, -1}, {470, 1}, {510, 1},
    {523, -1}, {524, -1}, {536, -1}, {545, 1}, {558, -1}, {578, 1}, {591, -1}, {592, 1}, {611, 1},
    {624, 1}, {626, 1}, {638, -1}, {644, 1}, {665, -1}, {673, 1}, {679, 1}, {685, -1}, {686, 1},
    {697, -1}, {700, 1}, {713, 1}, {715, -1}, {729, -1}, {739, 1}, {744, -1}, {747, 1}, {775, -1},
    {785, 1}, {788, 1}, {794, 1}, {815, -1}, {818, -1}, {830, 1}, {831, 1}, {837, 1}, {843, 1},
    {856, -1}, {866, -1}, {868, -1}, {869, -1}, {875, -1}, {881, 1}, {884, 1}, {890, -1}, {900, -1},
    {906, 1}, {911, -1}, {912, -1}, {931, -1}, {943, -1}, {948, -1}, {955, 1}, {965, 1}, {970, -1},
    {977, 1}, {996, -1}, {1001, 1}, {1006, 1}, {1039, 1}, {1074, 1}, {1090, 1}, {1099, 1},
    {1110, 1}, {1120, -1}, {1123, 1}, {1124, -1}, {1130, -1}, {1137, 1}, {1139, -1}, {1142, -1},
    {1153, -1}, {1167, -1}, {1169, 1}, {1179, -1}, {1197, 1}, {1209, 1}, {1211, -1}, {1232, 1},
    {1253, 1}, {1269, -1}, {1273, 1}, {1276, -1}, {1285, -1}, {1288, 1}, {1294, 1}, {1297, -1},
    {1310, -1}, {1316, -1}, {1340, -1}, {1343, 1}, {1350, 1}, {1352, -1}, {1356, 1}, {1368, 1},
    {1383, 1}, {1384, 1}, {1387, 1}, {1412, 1}, {1422, -1}, {1447, -1}, {1452, 1}, {1461, 1},
    {1462, -1}, {1468, 1}, {1502, -1}, {1515, -1}, {1522, -1}, {1531, 1}, {1543, 1}, {1554, -1},
    {1563, 1}, {1580, 1}, {1582, -1}, {1583, 1}, {1620, -1}, {1622, 1}, {1629, 1}, {1635, 1},
    {1648, -1}, {1666, 1}, {1672, 1}, {1673, 1}, {1680, -1}, {1685, 1}, {1704, -1}, {1710, -1},
    {1720, 1}, {1729, 1}, {1739, 1}, {1754, -1}, {1763, -1}, {1782, 1}, {1791, -1}, {1835, 1},
    {1838, 1}, {1841, -1}, {1866, 1}, {1881, -1}, {1912, 1}, {1927, 1}, {1950, 1}, {1952, -1},
    {1961, -1}, {1971, -1}, {1993, 1}, {1996, 1}, {1999, -1}, {2011, 1}, {2012, 1}, {2024, -1},
    {2027, -1}, {2028, 1}, {2032, -1}, {2040, 1}, {2061, 1}, {2071, 1}, {2074, -1}, {2077, -1},
    {2084, 1}, {2087, -1}, {2095, -1}, {2104, 1}, {2126, -1}, {2130, -1}, {2139, 1}, {2141, -1},
    {2142, -1}, {2154, -1}, {2158, 1}, {2173, -1}, {2180, 1}, {2186, 1}, {2188, -1}, {2203, 1},
    {2209, -1}, {2222, -1}, {2230, 1}, {2245, -1}, {2263, 1}, {2297, -1}, {2298, -1}, {2301, 1},
    {2307, -1}, {2312, 1}, {2322, 1}, {2343, 1}, {2350, -1}, {2353, -1}, {2381, -1}, {2402, -1},
    {2406, 1}, {2417, -1}, {2421, -1}, {2443, -1}, {2446, 1}, {2459, 1}, {2464, 1}, {2487, 1},
    {2505, -1}, {2512, 1}, {2517, -1}, {2534, -1}, {2537, -1}, {2539, 1}, {2542, 1}, {2586, -1},
    {2589, 1}, {2621, -1}, {2638, -1}, {2639, -1}, {2652, -1}, {2680, -1}, {2683, -1}, {2685, 1},
    {2692, 1}, {2701, -1}, {2709, 1}, {2710, 1}, {2714, 1}, {2717, 1}, {2725, -1}, {2729, -1},
    {2760, 1}, {2791, -1}, {2806, -1}, {2831, -1}, {2838, -1}, {2841, -1}, {2844, 1}, {2854, -1},
    {2865, 1}, {2868, -1}, {2872, -1}, {2875, -1}, {2881, -1}, {2883, -1}, {2894, -1}, {2905, 1},
    {2906, 1}, {2913, -1}, {2931, -1}, {2943, 1}, {2955, -1}, {2968, 1}, {2987, 1}, {2991, 1},
    {3018, -1}, {3021, -1}, {3024, 1}, {3043, -1}, {3047, -1}, {3058, -1}, {3065, -1}, {3074, -1},
    {3083, 1}, {3090, 1}, {3110, -1}, {3112, -1}, {3136, 1}, {3138, 1}, {3141, 1}, {3155, 1},
    {3158, 1}, {3182, 1}, {3201, -1}, {3205, -1}, {3210, 1}, {3214, -1}, {3217, -1}, {3222, -1},
    {3226, -1}, {3273, -1}, {3276, 1}, {3279, -1}, {3282, 1}, {3295, -1}, {3301, -1}, {3307, -1},
    {3325, 1}, {3329, -1}, {3344, 1}, {3351, -1}, {3382, 1}, {3385, -1}, {3413, -1}, {3440, 1},
    {3443, 1}, {3453, 1}, {3485, -1}, {3487, -1}, {3506, -1}, {3521, 1}, {3531, 1}, {3536, -1},
    {3554, -1}, {3565, -1}, {3570, -1}, {3586, 1}, {3593, 1}, {3601, 1}, {3605, -1}, {3608, 1},
    {3633, -1}, {3642, 1}, {3645, 1}, {3655, 1}, {3677, 1}, {3704, 1}, {3736, -1}, {3738, -1},
    {3748, 1}, {3751, -1}, {3757, -1}, {3762, -1}, {3773, -1}, {3780, 1}, {3782, -1}, {3785, -1},
    {3809, -1}, {3814, -1}, {3829, -1}, {3845, -1}, {3847, 1}, {3850, -1}, {3864, 1}, {3872, -1},
    {3875, 1}, {3877, 1}, {3885, 1}, {3900, 1}, {3909, -1}, {3924, -1}, {3925, -1}, {3938, -1},
    {3949, 1}, {3956, 1}, {3994, -1}, {3997, 1}, {4012, 1}, {4028, -1}, {4033, 1}, {4039, 1},
    {4048, -1}, {4055, 1}, {4056, 1}, {4062, 1}, {4083, -1}, {4088, 1}, {4095, 1}, {4097, 1},
    {4120, -1}, {4127, -1}, {4138, 1}, {4159, -1}, {4161, 1}, {4162, -1}, {4164, 1}, {4168, -1},
    {4174, 1}, {4193, 1}, {4207, 1}, {4220, 1}, {4229, -1}, {4236, -1}, {4249, 1}, {4253, 1},
    {4273, 1}, {4276, 1}, {4289, -1}, {4311, 1}, {4323, 1}, {4366, -1}, {4382, 1}, {4384, 1},
    {4394, -1}, {4400, -1}, {4404, 1}, {4435, -1}, {4438, -1}, {4450, -1}, {4457, -1}, {4516, -1},
    {4518, 1}, {4542, 1}, {4547, -1}, {4558, -1}, {4593, -1}, {4609, -1}, {4621, -1}, {4626, 1},
    {4630, -1}, {4642, -1}, {4655, 1}, {4657, 1}, {4695, -1}, {4703, -1}, {4704, -1}, {4707, 1},
    {4720, 1}, {4721, -1}, {4739, 1}, {4750, 1}, {4753, -1}, {4763, -1}, {4776, 1}, {4786, 1},
    {4801, -1}, {4807, 1}, {4808, -1}, {4810, 1}, {4816, -1}, {4826, 1}, {4875, 1}, {4879, -1},
    {4900, -1}, {4902, -1}, {4907, 1}, {4912, 1}, {4919, 1}, {4921, 1},
};

}  // namespace

// The correction comes after rounding, since the table counts in units of the rounded significand.
// Powers not listed are returned correctly rounded.
SoftExtended SoftTenToThe(int64_t n) {
  // Answered before any limbs are built, as the work in PowerOfFive grows with n and the exponent
  // arithmetic narrows n to int. The integer bit alone under the top exponent is positive
  // infinity.
  if (n >= kFirstInfinitePower) return SoftExtended::FromBits(soft_extended::kTopExponent, soft_extended::kIntegerBit);
  SoftExtended p = CorrectlyRoundedTenToThe(n);
  // Finds the first entry whose power is not below n, which need not be n itself: 44 lands on the
  // entry for 70, and 4922 runs off the end. Both cases are ruled out before the correction is
  // applied.
  const auto* c = std::lower_bound(std::begin(kPowerCorrections), std::end(kPowerCorrections), n,
                                   [](const PowerCorrection& pc, int64_t v) { return pc.power < v; });
  if (c != std::end(kPowerCorrections) && c->power == n) {
    // Normal and far from a power of two: the neighbour is one significand step away.
    p = SoftExtended::FromBits(p.sign_exponent(), p.significand() + static_cast<uint64_t>(int64_t{c->units}));
  }
  return p;
}

#if defined(__x86_64__) || defined(__i386__)
// The x87 value fills just ten bytes of a long double, the significand in the first eight and the
// sign with the exponent in the next two. Copying those two fields leaves the padding out.
SoftExtended::SoftExtended(long double v) {
  uint64_t significand = 0;
  uint16_t sign_exponent = 0;
  std::memcpy(&significand, &v, sizeof significand);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&v) + sizeof significand, sizeof sign_exponent);
  *this = FromBits(sign_exponent, significand);
}

// Writes the two fields back at the offsets the constructor reads them from, so a value crosses in
// either direction with no rounding.
long double SoftExtended::ToNative() const {
  long double v = 0;
  std::memcpy(&v, &significand_, sizeof significand_);
  std::memcpy(reinterpret_cast<char*>(&v) + sizeof significand_, &sign_exponent_, sizeof sign_exponent_);
  return v;
}
#endif

}  // namespace vq
