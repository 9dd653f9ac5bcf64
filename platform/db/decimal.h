#pragma once
// Exact decimal arithmetic for NUMBER values. Values are stored as SQLite
// doubles; each operand is read as the shortest decimal text that gives the
// same double (0.1 is 0.1, not 0.1000000000000000055...), the operation is done
// on that decimal, and the result is turned back into the nearest double. So
// sums and products of amounts with two decimals come out as the server's.

#include <QChar>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace kdb::fn {

struct Dec {
    __int128 m = 0;   // value = m / 10^scale
    int scale = 0;

    static constexpr int kMaxDigits = 36;

    static __int128 pow10(int n)
    {
        __int128 p = 1;
        for (int i = 0; i < n; ++i) p *= 10;
        return p;
    }

    static int digits(__int128 v)
    {
        if (v < 0) v = -v;
        int d = 1;
        while (v >= 10) {
            v /= 10;
            ++d;
        }
        return d;
    }

    void normalize()
    {
        while (scale > 0 && m % 10 == 0) {
            m /= 10;
            --scale;
        }
        if (m == 0) scale = 0;
    }

    // Text with optional sign, digits, one decimal mark and an exponent.
    static std::optional<Dec> parse(const QString &text, QChar decimal = u'.')
    {
        const QString t = text.trimmed();
        return parseChars(reinterpret_cast<const char16_t *>(t.constData()), int(t.size()), decimal.unicode());
    }

    // The same over characters already trimmed (UTF-16 or ASCII).
    template <class Ch> static std::optional<Dec> parseChars(const Ch *t, int n, char16_t decimal)
    {
        Dec d;
        int i = 0;
        bool neg = false;
        if (i < n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
        bool any = false, point = false;
        int held = 0;   // digits of d.m: counted, as dividing it down for each digit costs far more
        for (; i < n; ++i) {
            const char16_t c = char16_t(t[i]);
            if (c >= u'0' && c <= u'9') {
                any = true;
                if (d.m == 0 && c == u'0' && !point) continue;
                if (held >= kMaxDigits) {
                    if (!point) return std::nullopt;   // too large for this path
                    continue;   // digits beyond the precision are dropped
                }
                if (d.m != 0 || c != u'0') ++held;
                d.m = d.m * 10 + (c - u'0');
                if (point) ++d.scale;
            } else if ((c == decimal || c == u'.') && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (!any) return std::nullopt;
        if (i < n && (t[i] == 'e' || t[i] == 'E')) {
            QString rest;
            for (int k = i + 1; k < n; ++k) rest += QChar(char16_t(t[k]));
            bool ok = false;
            const int e = rest.toInt(&ok);
            if (!ok || e > 300 || e < -300) return std::nullopt;
            d.scale -= e;
            i = n;
        }
        if (i != n) return std::nullopt;
        if (d.scale < 0) {
            if (digits(d.m) - d.scale > kMaxDigits) return std::nullopt;
            d.m *= pow10(-d.scale);
            d.scale = 0;
        }
        if (d.scale > kMaxDigits) return std::nullopt;
        if (neg) d.m = -d.m;
        d.normalize();
        return d;
    }

    static std::optional<Dec> of(double v)
    {
        if (!std::isfinite(v)) return std::nullopt;
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        if (r.ec != std::errc()) return std::nullopt;
        return parseChars(buf, int(r.ptr - buf), u'.');
    }

    static Dec of(long long v)
    {
        Dec d;
        d.m = v;
        return d;
    }

    std::string digitsText() const
    {
        __int128 v = m < 0 ? -m : m;
        char buf[48];
        char *p = buf + sizeof buf;
        // 64-bit steps: a division of the 128-bit value for each digit is slow
        do {
            unsigned long long part;
            int width;
            if (v >= __int128(10000000000000000000ULL)) {
                part = static_cast<unsigned long long>(v % __int128(10000000000000000000ULL));
                v /= __int128(10000000000000000000ULL);
                width = 19;
            } else {
                part = static_cast<unsigned long long>(v);
                v = 0;
                width = 0;
            }
            int written = 0;
            do {
                *--p = char('0' + int(part % 10));
                part /= 10;
                ++written;
            } while (part > 0);
            for (; written < width; ++written) *--p = '0';
        } while (v > 0);
        return std::string(p, buf + sizeof buf);
    }

    double toDouble() const
    {
        // Both exact in a double, one division rounds once: the nearest double, as strtod gives it.
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        constexpr __int128 kExact = __int128(1) << 53;
        if (m > -kExact && m < kExact && scale >= 0 && scale <= 22)
            return scale == 0 ? double(static_cast<long long>(m)) : double(static_cast<long long>(m)) / kPow10[scale];
        std::string s = (m < 0 ? "-" : "") + digitsText();
        if (scale) s += "e-" + std::to_string(scale);
        return std::strtod(s.c_str(), nullptr);
    }

    bool isInteger() const { return scale == 0; }

    // Plain text, '.' as decimal mark, no exponent.
    QString text(QChar decimal = u'.') const
    {
        std::string s = digitsText();
        if (scale > 0) {
            while (int(s.size()) <= scale) s.insert(s.begin(), '0');
            s.insert(s.end() - scale, '.');
        }
        QString out = QString::fromLatin1(s.c_str());
        out.replace(u'.', decimal);
        if (m < 0) out.prepend(u'-');
        return out;
    }

    // Both at the larger scale; false when that overflows.
    static bool align(Dec &a, Dec &b)
    {
        while (a.scale < b.scale) {
            if (__builtin_mul_overflow(a.m, __int128(10), &a.m)) return false;
            ++a.scale;
        }
        while (b.scale < a.scale) {
            if (__builtin_mul_overflow(b.m, __int128(10), &b.m)) return false;
            ++b.scale;
        }
        return true;
    }

    static std::optional<Dec> add(Dec a, Dec b)
    {
        if (!align(a, b)) return std::nullopt;
        Dec r;
        if (__builtin_add_overflow(a.m, b.m, &r.m)) return std::nullopt;
        r.scale = a.scale;
        r.normalize();
        return r;
    }

    static std::optional<Dec> mul(const Dec &a, const Dec &b)
    {
        Dec r;
        if (__builtin_mul_overflow(a.m, b.m, &r.m)) return std::nullopt;
        r.scale = a.scale + b.scale;
        r.normalize();
        if (r.scale > kMaxDigits) r = r.rounded(kMaxDigits);
        return r;
    }

    // a / b to 34 significant digits by long division, whatever the sizes of a
    // and b (a large divisor loses no digits); b is not zero.
    static std::optional<Dec> div(const Dec &a, const Dec &b)
    {
        if (a.m == 0) return Dec();
        const bool neg = (a.m < 0) != (b.m < 0);
        const __int128 x = a.m < 0 ? -a.m : a.m, y = b.m < 0 ? -b.m : b.m;
        if (y > pow10(37)) return std::nullopt;
        __int128 q = x / y, rest = x % y;
        int scale = a.scale - b.scale;
        while (rest != 0 && (q == 0 || digits(q) < 34)) {
            // rest < y <= 10^36, so rest * 10 fits
            q = q * 10 + rest * 10 / y;
            rest = rest * 10 % y;
            ++scale;
        }
        Dec r;
        r.m = neg ? -q : q;
        r.scale = scale;
        while (r.scale < 0) {
            if (__builtin_mul_overflow(r.m, __int128(10), &r.m)) return std::nullopt;
            ++r.scale;
        }
        r.normalize();
        return r;
    }

    // Rounded (half away from zero) or cut to places decimals; places may be negative.
    Dec rounded(int places, bool cut = false) const
    {
        if (places >= scale) return *this;
        const long long drop = (long long)scale - places;
        if (drop > kMaxDigits) return Dec();
        const __int128 p = pow10(int(drop));
        __int128 q = m / p;
        const __int128 rest = m % p;
        if (!cut && (rest < 0 ? -rest : rest) * 2 >= p) q += m < 0 ? -1 : 1;
        Dec r;
        r.m = q;
        r.scale = places;
        if (places < 0) {
            r.m = q * pow10(-places);
            r.scale = 0;
        }
        r.normalize();
        return r;
    }
};

}   // namespace kdb::fn
