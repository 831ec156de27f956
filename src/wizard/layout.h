#pragma once

namespace wizard {

// numerator / denominator (denominator > 0) rounded to the nearest integer,
// halves to the even neighbour: the windows' places are computed this way
// (RoundHalfEven(1365, 2) == 682, RoundHalfEven(767, 2) == 384).
constexpr int RoundHalfEven(int numerator, int denominator) {
  int quotient = numerator / denominator;
  int remainder = numerator % denominator;
  // Division truncates toward zero; make the remainder non-negative.
  if (remainder < 0) {
    remainder += denominator;
    --quotient;
  }
  const int twice = 2 * remainder;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) {
    ++quotient;
  }
  return quotient;
}

}  // namespace wizard
