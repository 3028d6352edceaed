#pragma once
// Signals and measurements shared by the audio tests.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

inline std::vector<int16_t> Sine(double freq, int rate, double amplitude, double seconds,
                                 double phase = 0.0) {
    std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * freq * double(i) / rate + phase)));
    return out;
}

// Amplitude of the `freq` component of x[begin, end) (a least-squares fit of sine, cosine
// and offset), and the ratio of that component's power to everything else in dB.
struct ToneFit {
    double amplitude;
    double snrDb;
};
[[nodiscard]] inline ToneFit FitTone(const std::vector<int16_t>& x, size_t begin, size_t end,
                                     double freq, int rate) {
    if (end > x.size()) end = x.size();
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0;
    for (size_t i = begin; i < end; ++i) {
        double w = 2 * M_PI * freq * double(i) / rate;
        double s = std::sin(w), c = std::cos(w), y = x[i];
        ss += s * s; cc += c * c; sc += s * c; s1 += s; c1 += c; n += 1;
        ys += y * s; yc += y * c; y1 += y;
    }
    // Solve the 3x3 normal equations by Cramer's rule.
    double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}};
    double r[3] = {ys, yc, y1};
    auto det = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double d = det(m);
    double coef[3];
    for (int k = 0; k < 3; ++k) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[i][j] = (j == k) ? r[i] : m[i][j];
        coef[k] = det(t) / d;
    }
    double sig = 0, res = 0;
    for (size_t i = begin; i < end; ++i) {
        double w = 2 * M_PI * freq * double(i) / rate;
        double tone = coef[0] * std::sin(w) + coef[1] * std::cos(w);
        double e = x[i] - tone - coef[2];
        sig += tone * tone;
        res += e * e;
    }
    ToneFit f;
    f.amplitude = std::sqrt(coef[0] * coef[0] + coef[1] * coef[1]);
    f.snrDb = 10 * std::log10((sig + 1e-9) / (res + 1e-9));
    return f;
}

// Amplitude of the `freq` component by the Goertzel recurrence over x[begin, end).
[[nodiscard]] inline double GoertzelAmplitude(const std::vector<int16_t>& x, size_t begin,
                                              size_t end, double freq, int rate) {
    if (end > x.size()) end = x.size();
    double coeff = 2 * std::cos(2 * M_PI * freq / rate), s1 = 0, s2 = 0;
    for (size_t i = begin; i < end; ++i) {
        double s = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(end - begin);
}

[[nodiscard]] inline double RmsDb(const std::vector<int16_t>& x, size_t begin, size_t end) {
    if (end > x.size()) end = x.size();
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += double(x[i]) * x[i];
    return 10 * std::log10(sum / double(end - begin > 0 ? end - begin : 1) + 1e-9);
}

// A 16-bit mono WAV file written byte by byte.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate);
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int* rate);

}  // namespace audiotest
