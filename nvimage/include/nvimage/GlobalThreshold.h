#pragma once
#include <cstdint>

// Black/white limit from a histogram of 256 gray levels: the mean of the
// levels chosen by four objectives (Otsu's between-class variance, Kittler-
// Illingworth minimum error, maximum entropy, balance of moments), each
// taking the first level that reaches its maximum. -1 for an empty
// histogram; a single level gives 0 for level 0 and the level minus one
// otherwise; the result always lies strictly between the lowest and highest
// level present when there are two or more.
int ThresholdFromHistogram(const std::int64_t histogram[256]);
