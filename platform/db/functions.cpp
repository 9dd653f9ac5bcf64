/*
 * Gives an SQLite connection scalar and aggregate functions that behave like Oracle's: text,
 * number and date functions, arithmetic, SUM and AVG. registerAll binds each callback to one
 * shared Nls object, so marks, date format and clock offset are read at the moment of the call.
 * Dates have no type of their own: they travel as fixed text and are recognized by looksLikeDate,
 * so the date checks in a callback come before its number handling. Numbers are worked out in Dec
 * where it can hold them, and in double otherwise. Results in text leave through resultText, which
 * turns an empty text into NULL, and errors leave through fail, after which the callback has to
 * return.
 */
#include "platform/db/functions.h"

#include "platform/db/decimal.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kdb::fn {

namespace {

// SQL NULL becomes a null QString, while an empty text becomes an empty one that is not null;
// callers rely on isNull() to tell them apart.
QString text(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) return QString();
    // The text has to be fetched before the byte count: the first call may convert the value to
    // UTF-8, and the count then belongs to that converted form.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

// Looks at the stored type only, so the text '12' is not a number here.
bool isNumber(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// The pointer handed over at registration comes back, not a copy, so a change to the session's
// settings shows at the next call.
Nls *nlsOf(sqlite3_context *ctx) { return static_cast<Nls *>(sqlite3_user_data(ctx)); }

void fail(sqlite3_context *ctx, const QString &msg);

// A text longer than this is refused, not built: a call with a huge length
// (RPAD('x', 2000000000)) would take the memory of the process.
constexpr qsizetype kMaxText = 1 << 20;

// Sets the error itself when it returns true, so the caller only has to return. A size of exactly
// 1048576 still passes.
bool tooLong(sqlite3_context *ctx, qint64 size)
{
    if (size <= kMaxText) return false;
    fail(ctx,
         QStringLiteral(
             "ORA-06502: PL/SQL: numeric or value error: character string buffer too small (%1 characters, at most %2)")
             .arg(size)
             .arg(kMaxText));
    return true;
}

// An integer argument as a double may give it (1e10, -1e300), held within [lo, hi].
qint64 clampedInt(sqlite3_value *v, qint64 lo, qint64 hi)
{
    // Integers are clamped without a detour through double, which would lose exactness above 2^53.
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return std::clamp<qint64>(sqlite3_value_int64(v), lo, hi);
    const double d = std::trunc(sqlite3_value_double(v));
    // NaN fails every comparison below and would reach the cast to an integer, which is undefined
    // for it.
    if (std::isnan(d)) return lo;
    // The bounds are compared as doubles before the cast, so the cast only sees values that fit:
    // 1e10 with hi at 2147483647 gives hi.
    return d <= double(lo) ? lo : d >= double(hi) ? hi : qint64(d);
}

// A number written as text: digits, sign, mark and exponent only (no "inf" nor "nan").
double plainDouble(const QString &t, bool *ok)
{
    for (QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E' || c.isSpace())) {
            *ok = false;
            return 0;
        }
    const double v = t.toDouble(ok);
    // A number past the range of a double, such as 1e400, counts as unreadable.
    if (*ok && !std::isfinite(v)) *ok = false;
    return v;
}

// Dates are kept as text of years 1 to 9999.
bool yearInRange(sqlite3_context *ctx, qint64 year)
{
    // Callers pass 0 or -1 for a date they could not build, so that case ends in the same error as
    // a year past 9999.
    if (year >= 1 && year <= 9999) return true;
    fail(ctx, QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    return false;
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    // The limit is checked first, since tooLong has then set the error and no other result may
    // follow it.
    if (tooLong(ctx, s.size())) return;
    // Oracle knows no empty string apart from NULL, so a function that trims or cuts everything
    // away returns NULL.
    if (s.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy; the byte array dies when this function
    // returns.
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Only records the error in the context and does not leave the caller. A result set afterwards
// would replace it, so callers return at once.
void fail(sqlite3_context *ctx, const QString &msg)
{
    const QByteArray u = msg.toUtf8();
    sqlite3_result_error(ctx, u.constData(), int(u.size()));
}

// The text form of any value, as Oracle's implicit conversion gives it.
QString valueText(sqlite3_value *v, const Nls &nls)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return numberText(sqlite3_value_double(v), nls.decimal);
    default: break;
    }
    const QString t = text(v);
    if (looksLikeDate(t)) {
        // dates turn into text in the session's date format
        const QDateTime dt = textToDate(t);
        // With the format DD.MM.YYYY, '2024-03-05 10:00:00' becomes 05.03.2024, and the time of
        // day is left out.
        QString out = nls.dateFormat;
        out.replace(QLatin1String("YYYY"), dt.toString(QStringLiteral("yyyy")));
        out.replace(QLatin1String("MM"), dt.toString(QStringLiteral("MM")));
        out.replace(QLatin1String("DD"), dt.toString(QStringLiteral("dd")));
        return out;
    }
    return t;
}

// ---- dates -----------------------------------------------------------------------

struct DateToken {
    // Element codes are in upper case; literal text keeps the case it has in the format.
    QString code;   // YYYY, MM, ... or the literal text
    bool literal;
};

// Cuts a date format into elements and literals for formatDate and parseDate. Returns false on a
// letter or digit that starts no known code and on an unclosed quote; out may then hold the tokens
// read so far, so it is not to be used.
bool parseDateFormat(const QString &fmt, std::vector<DateToken> &out)
{
    // The first match wins, so longer codes have to stand before their own beginnings: HH24 and
    // HH12 before HH, YYYY before YY. Otherwise HH24 would be read as HH followed by a stray 24.
    static const char *const codes[] = {"HH24", "HH12", "YYYY", "SSSSS", "YY", "RR",
                                        "MM",   "DD",   "HH",   "MI",    "SS", "FM"};
    int i = 0;
    const QString up = fmt.toUpper();
    while (i < up.size()) {
        bool matched = false;
        for (const char *c : codes) {
            const QLatin1String code(c);
            if (up.mid(i, code.size()) == code && QLatin1String(c) != QLatin1String("SSSSS")) {
                // FM is accepted and consumed but leaves no token, so it has no effect on the
                // padding of the elements.
                if (QLatin1String(c) != QLatin1String("FM")) out.push_back({QString(code), false});
                i += int(code.size());
                matched = true;
                break;
            }
        }
        if (matched) continue;
        const QChar c = up[i];
        // Quoted text is copied from the format as typed, without its quotes, so letters inside it
        // are not taken for codes.
        if (c == u'"') {
            const int end = int(up.indexOf(u'"', i + 1));
            if (end < 0) return false;
            out.push_back({fmt.mid(i + 1, end - i - 1), true});
            i = end + 1;
            continue;
        }
        // Letters and digits have to belong to a code or stand in quotes; only punctuation and
        // blanks may appear bare.
        if (c.isLetterOrNumber()) return false;
        out.push_back({QString(fmt[i]), true});
        ++i;
    }
    return true;
}

// Writes the elements with fixed widths and leading zeros: year 987 as YYYY gives 0987, and 2005
// as YY gives 05.
QString formatDate(const QDateTime &dt, const std::vector<DateToken> &toks)
{
    QString out;
    const QTime t = dt.time();
    const QDate d = dt.date();
    for (const DateToken &k : toks) {
        if (k.literal) {
            out += k.code;
            continue;
        }
        if (k.code == QLatin1String("YYYY"))
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        else if (k.code == QLatin1String("YY") || k.code == QLatin1String("RR"))
            out += QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
        else if (k.code == QLatin1String("MM"))
            out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
        else if (k.code == QLatin1String("DD"))
            out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
        else if (k.code == QLatin1String("HH24"))
            out += QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0'));
        else if (k.code == QLatin1String("HH") || k.code == QLatin1String("HH12")) {
            // The 12-hour clock has no hour 0: 0 and 12 both give 12, and 13 gives 1.
            const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
            out += QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        } else if (k.code == QLatin1String("MI"))
            out += QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
        else if (k.code == QLatin1String("SS"))
            out += QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
    }
    return out;
}

// Oracle reads the digits of each element and lets any punctuation stand for any other.
bool parseDate(const QString &s, const std::vector<DateToken> &toks, QDateTime &out, QString &err)
{
    // Elements the format or the input lacks keep these values: the current year and month, the
    // first day, midnight. So '15' read with DD is the 15th of this month.
    int year = QDate::currentDate().year(), month = QDate::currentDate().month(), day = 1, hour = 0, minute = 0,
        second = 0;
    bool pm = false, twelve = false;
    int i = 0;
    const int n = int(s.size());
    for (const DateToken &k : toks) {
        // A mark in the format is not compared with the input; a run of punctuation is skipped if
        // there is one. Both 2024/03/05 and 20240305 therefore fit YYYY-MM-DD.
        if (k.literal) {
            while (i < n && !s[i].isLetterOrNumber()) ++i;
            continue;
        }
        while (i < n && !s[i].isLetterOrNumber()) ++i;
        if (i >= n) break;   // missing elements keep their defaults
        // An element takes at least one digit and at most this many, so 5.3.2024 fits DD.MM.YYYY,
        // and in 20240305 the year stops after four digits.
        int maxDigits = 2;
        if (k.code == QLatin1String("YYYY")) maxDigits = 4;
        int start = i;
        while (i < n && i - start < maxDigits && s[i].isDigit()) ++i;
        if (i == start) {
            err = QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected");
            return false;
        }
        const int v = s.mid(start, i - start).toInt();
        // YYYY takes its digits as they stand, so 24 is the year 24. YY and RR choose a century
        // with the turn at 50: 49 gives 2049 and 50 gives 1950.
        if (k.code == QLatin1String("YYYY"))
            year = v;
        else if (k.code == QLatin1String("YY") || k.code == QLatin1String("RR"))
            year = v < 50 ? 2000 + v : 1900 + v;
        else if (k.code == QLatin1String("MM"))
            month = v;
        else if (k.code == QLatin1String("DD"))
            day = v;
        else if (k.code == QLatin1String("HH24"))
            hour = v;
        else if (k.code == QLatin1String("HH") || k.code == QLatin1String("HH12")) {
            hour = v;
            twelve = true;
        } else if (k.code == QLatin1String("MI"))
            minute = v;
        else if (k.code == QLatin1String("SS"))
            second = v;
    }
    while (i < n && s[i].isSpace()) ++i;
    // Blanks at the end are allowed, anything else is not: '2024-03-05 10:00' read with YYYY-MM-DD
    // stops here, at the 1 of the hour.
    if (i < n) {
        err = QStringLiteral("ORA-01830: date format picture ends before converting entire input string");
        return false;
    }
    if (twelve) {
        if (hour < 1 || hour > 12) {
            err = QStringLiteral("ORA-01849: hour must be between 1 and 12");
            return false;
        }
        // In the 12-hour clock 12 comes before 1, so it counts as hour 0.
        if (hour == 12) hour = 0;
        if (pm) hour += 12;
    }
    // The month is checked before the day because the length of the month is needed next, and a
    // QDate with month 13 would not have one.
    if (month < 1 || month > 12) {
        err = QStringLiteral("ORA-01843: not a valid month");
        return false;
    }
    // The first of the month exists whenever year and month do, so its length can judge the day:
    // 30 February fails here. Qt has no year 0, so such a date is invalid, has 0 days and ends in
    // the same error.
    const QDate d(year, month, 1);
    if (day < 1 || day > d.daysInMonth()) {
        err = QStringLiteral("ORA-01847: day of month must be between 1 and last day of month");
        return false;
    }
    // The values come from runs of digits without a sign, so for hour, minute and second only the
    // upper bound needs a check.
    if (hour > 23) {
        err = QStringLiteral("ORA-01850: hour must be between 0 and 23");
        return false;
    }
    if (minute > 59) {
        err = QStringLiteral("ORA-01851: minutes must be between 0 and 59");
        return false;
    }
    if (second > 59) {
        err = QStringLiteral("ORA-01852: seconds must be between 0 and 59");
        return false;
    }
    out = QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    return true;
}

// ---- numbers -----------------------------------------------------------------------

// A number format model read once: the parts formatNumber lays the digits into.
struct NumberFormat {
    // Stays false until the whole format has been read, so each early return in readNumberFormat
    // reports a bad format.
    bool valid = false;
    bool fm = false;
    QString intPart;   // '0', '9', ',' and '\x1d' (the session's group); V digits at the end
    // The number of digits after V: the value is multiplied by ten to this power before it is
    // written.
    int vDigits = 0;
    int frac = 0;
    QChar decimalMark = u'.';
    // Index in intPart of the leftmost 0, or -1. From there to the right, places without a digit
    // are written as zeros rather than blanks.
    int firstZero = -1;
};

// Reads the format once into its parts. FM9G990D00 gives fm set, an intPart of 9, the group
// placeholder, 9, 9 and 0, firstZero 4, frac 2 and the session's decimal mark.
NumberFormat readNumberFormat(const QString &fmtIn, const Nls &nls)
{
    NumberFormat f;
    QString fmt = fmtIn.toUpper();
    if (fmt.startsWith(QLatin1String("FM"))) {
        f.fm = true;
        fmt = fmt.mid(2);
    }
    bool afterDecimal = false, afterV = false;
    // G and D are the session's group and decimal characters; ',' and '.' stand for themselves
    bool nlsMarks = false, plainMarks = false;
    for (QChar c : fmt) {
        if (c == u'G' || c == u'D') nlsMarks = true;
        if (c == u',' || c == u'.') plainMarks = true;
    }
    // A format uses either G and D or the plain comma and point; a mix is invalid.
    if (nlsMarks && plainMarks) return f;
    for (QChar c : fmt) {
        if (c == u'0' || c == u'9') {
            if (afterV) {
                ++f.vDigits;
                f.intPart += c;
            } else if (afterDecimal)
                ++f.frac;
            else
                f.intPart += c;
        } else if (c == u'V') {
            // V and the decimal mark exclude each other and may appear once, so digits after V can
            // simply be added to intPart.
            if (afterDecimal || afterV) return f;
            afterV = true;
        } else if (c == u'.' || c == u'D') {
            if (afterDecimal || afterV) return f;
            afterDecimal = true;
            f.decimalMark = c == u'D' ? nls.decimal : u'.';
        } else if (c == u',' || c == u'G') {
            // Group marks belong to the part before V or the decimal mark. G is stored as a
            // placeholder and replaced by the session's character only when a number is laid out.
            if (afterDecimal || afterV) return f;
            f.intPart += c == u'G' ? QChar(u'\x1d') : QChar(u',');
        } else {
            return f;
        }
    }
    f.firstZero = int(f.intPart.indexOf(u'0'));
    f.valid = true;
    return f;
}

// Returns false only for an invalid format. A number too wide for its format is a success whose
// text is all '#'.
bool formatNumber(double value, const QString &fmtIn, QString &out, const Nls &nls)
{
    // A statement formats every row with the same model: it is read once.
    thread_local QString lastText;
    thread_local QChar lastDecimal;
    // The decimal mark is part of the cache key because it is stored in the parts. The group mark
    // is not: it is taken from nls at each layout, so a change of it needs no new reading.
    thread_local NumberFormat last;
    if (lastText.isNull() || lastText != fmtIn || lastDecimal != nls.decimal) {
        last = readNumberFormat(fmtIn, nls);
        // A null lastText means that nothing is cached yet, so a null format is remembered as an
        // empty text that is not null.
        lastText = fmtIn.isNull() ? QStringLiteral("") : fmtIn;
        lastDecimal = nls.decimal;
    }
    const NumberFormat &f = last;
    if (!f.valid) return false;
    const bool fm = f.fm;
    const QString &intPart = f.intPart;
    const int frac = f.frac;
    const bool negative = value < 0;
    // rounded in decimal: 1.005 with two places is 1.01
    std::optional<Dec> dec = Dec::of(std::fabs(value));
    QString digits;
    if (dec) {
        // the zeros a long format asks for are written, never multiplied in
        dec->scale -= f.vDigits;
        const Dec r = dec->rounded(frac);
        const std::string d = r.digitsText();
        digits = QString::fromLatin1(d.data(), qsizetype(d.size()));
        // The digits are those of the value times ten to the power vDigits + frac, without a mark.
        // 1.5 with 9D00 has the digits 15 at scale 1 and gets one zero, giving 150; 1.5 with 99V99
        // also comes to 150, since the scale was lowered by two.
        if (r.m != 0) digits += QString(frac - r.scale, u'0');
    } else {
        // For values Dec does not hold, the same row of digits comes from double arithmetic. If
        // the scaling overflows, the number cannot fit the format and is shown as '#'.
        const double scaled = std::round(std::fabs(value) * std::pow(10.0, f.vDigits + frac));
        if (!std::isfinite(scaled)) {
            out = QString(fmtIn.size() + 1, u'#');
            return true;
        }
        digits = QString::number(scaled, 'f', 0);
    }
    // Judged after rounding, so that -0.001 with 9D00 gets no minus sign.
    const bool zero = digits.count(u'0') == digits.size();
    QString fracDigits;
    if (frac > 0) {
        // At least one digit has to stay in front of the fraction. 0.05 with two places has the
        // digits 5, which becomes 005 and splits into 0 and 05.
        if (digits.size() <= frac) digits.prepend(QString(frac + 1 - digits.size(), u'0'));
        fracDigits = digits.right(frac);
        digits.chop(frac);
    }
    // A lone 0 before the mark is dropped, so the format decides whether it shows: 0.05 with 0D00
    // starts with 0, with 9D00 the place stays blank.
    if (digits == QLatin1String("0")) digits.clear();
    // laid out from the right into a buffer, then turned round
    QVarLengthArray<QChar, 64> body;
    int di = int(digits.size()) - 1;
    const int firstZero = f.firstZero;
    for (int p = int(intPart.size()) - 1; p >= 0; --p) {
        const QChar fc = intPart[p];
        const bool forced = firstZero >= 0 && p >= firstZero;
        // A group mark appears only if digits are still to come on its left or zeros are forced
        // there: 1234 with 9G999 shows it, while 5 leaves a blank in its place, or nothing under
        // FM.
        if (fc == u',' || fc == u'\x1d') {
            const QChar g = fc == u',' ? QChar(u',') : nls.group;
            if (di >= 0 || forced)
                body.append(g);
            else if (!fm)
                body.append(u' ');
            continue;
        }
        // Places beyond the last digit are filled by rule. The rightmost place of a format without
        // fraction shows 0 even for a 9, since zero with 999 would otherwise come out blank.
        if (di >= 0)
            body.append(digits[di--]);
        else if (forced || (p == int(intPart.size()) - 1 && frac == 0))
            body.append(u'0');
        else if (!fm)
            body.append(u' ');
    }
    // Digits left over mean the format is too narrow. 1234 with 999 gives four '#', one more than
    // the length of the format.
    if (di >= 0) {
        out = QString(fmtIn.size() + 1, u'#');
        return true;
    }
    // Without FM a place is kept for the sign even when there is none, so 5 and -5 have the same
    // width.
    if (negative && !zero)
        body.append(u'-');
    else if (!fm)
        body.append(u' ');
    std::reverse(body.begin(), body.end());
    out = QString(body.constData(), body.size());
    // The fraction is added after the reversal because its digits are already in reading order.
    if (frac > 0) {
        out += f.decimalMark;
        out += fracDigits;
    }
    return true;
}

// ---- the functions ---------------------------------------------------------------

void nvl(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // The chosen argument is handed on with its own type; no conversion to the type of the first
    // one takes place.
    sqlite3_result_value(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[1] : a[0]);
}

// The equality DECODE uses, in which NULL equals NULL and nothing else. A number and a text are
// compared as numbers if both can be read as such, so 7 matches '07'; otherwise their text forms
// decide.
bool sameValue(sqlite3_value *x, sqlite3_value *y, const Nls &nls)
{
    const bool xn = sqlite3_value_type(x) == SQLITE_NULL, yn = sqlite3_value_type(y) == SQLITE_NULL;
    if (xn || yn) return xn && yn;
    if (isNumber(x) && isNumber(y)) return sqlite3_value_double(x) == sqlite3_value_double(y);
    if (isNumber(x) || isNumber(y)) {
        bool ok1 = false, ok2 = false;
        const double a = valueText(x, nls).toDouble(&ok1), b = valueText(y, nls).toDouble(&ok2);
        if (ok1 && ok2) return a == b;
    }
    return valueText(x, nls) == valueText(y, nls);
}

void decode(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    // The function is registered for any number of arguments, so the lower limit has to be
    // enforced here.
    if (argc < 3) {
        fail(ctx, QStringLiteral("ORA-00938: not enough arguments for function"));
        return;
    }
    const Nls &nls = *nlsOf(ctx);
    int i = 1;
    // Arguments after the first are pairs of search value and result. The first match wins, even
    // if a later pair would match too.
    for (; i + 1 < argc; i += 2) {
        if (sameValue(a[0], a[i], nls)) {
            sqlite3_result_value(ctx, a[i + 1]);
            return;
        }
    }
    // One argument without a partner is the default. With four arguments the loop ends at i = 3
    // and a[3] is returned; with three it ends at i = argc and the result is NULL.
    if (i < argc)
        sqlite3_result_value(ctx, a[i]);
    else
        sqlite3_result_null(ctx);
}

// The type of the first argument decides how the format is read: as a date format for text that
// looks like a date, as a number format for other text and for numbers.
void toChar(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    const Nls &nls = *nlsOf(ctx);
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A NULL format counts as no format, so the value is converted by the session's settings.
    if (argc == 1 || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        resultText(ctx, valueText(a[0], nls));
        return;
    }
    const QString fmt = text(a[1]);
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
        const QString t = text(a[0]);
        if (looksLikeDate(t)) {
            std::vector<DateToken> toks;
            if (!parseDateFormat(fmt, toks)) {
                fail(ctx, QStringLiteral("ORA-01821: date format not recognized"));
                return;
            }
            resultText(ctx, formatDate(textToDate(t), toks));
            return;
        }
        // Text that is no date has to be a number written with the session's decimal mark before a
        // number format can apply.
        const std::optional<Dec> parsed = Dec::parse(t, nls.decimal);
        if (!parsed) {
            fail(ctx, QStringLiteral("ORA-01722: invalid number"));
            return;
        }
        const double v = parsed->toDouble();
        QString out;
        if (!formatNumber(v, fmt, out, nls)) {
            fail(ctx, QStringLiteral("ORA-01481: invalid number format model"));
            return;
        }
        resultText(ctx, out);
        return;
    }
    // NULL, text and numbers are dealt with by now, so only a BLOB ends here.
    if (!isNumber(a[0])) {
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    QString out;
    if (!formatNumber(sqlite3_value_double(a[0]), fmt, out, nls)) {
        fail(ctx, QStringLiteral("ORA-01481: invalid number format model"));
        return;
    }
    resultText(ctx, out);
}

void toDate(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = text(a[0]).trimmed();
    // Without a format, text already in the stored form passes unchanged, so TO_DATE of a date
    // works whatever the session's format is. With a format given, even such text is read by that
    // format.
    if (argc == 1 && looksLikeDate(s)) {
        resultText(ctx, s);
        return;
    }
    const QString fmt = argc > 1 ? text(a[1]) : nlsOf(ctx)->dateFormat;
    std::vector<DateToken> toks;
    if (!parseDateFormat(fmt, toks)) {
        fail(ctx, QStringLiteral("ORA-01821: date format not recognized"));
        return;
    }
    QDateTime dt;
    QString err;
    if (!parseDate(s, toks, dt, err)) {
        fail(ctx, err);
        return;
    }
    // The result has a time even when the format has none: 05.03.2024 read with DD.MM.YYYY becomes
    // '2024-03-05 00:00:00'.
    resultText(ctx, dateToText(dt));
}

// A number operand in decimal: text is read with the session's decimal mark.
std::optional<Dec> decOf(sqlite3_value *v, const Nls &nls)
{
    // No value comes back for a NULL, a BLOB, an unreadable text or a double that Dec does not
    // take. Callers look at the stored type to tell the last case from the errors.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Dec::of(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Dec::of(sqlite3_value_double(v));
    case SQLITE_TEXT: return Dec::parse(text(v), nls.decimal);
    default: return std::nullopt;
    }
}

// A result beyond what a NUMBER holds is an overflow, never an infinity.
void resultDouble(sqlite3_context *ctx, double v)
{
    // NaN and infinity fail the first test, so they become the overflow error as well.
    if (std::isfinite(v) && std::fabs(v) < 1e126)
        sqlite3_result_double(ctx, v);
    else
        fail(ctx, QStringLiteral("ORA-01426: numeric overflow"));
}

void resultDec(sqlite3_context *ctx, const Dec &d, bool integral)
{
    // Any number of 18 digits fits into 64 bits, whose limit is near 9.2e18, so the cast cannot
    // overflow. Longer integers, and all results the caller does not mark as integral, are
    // returned as double.
    if (integral && d.isInteger() && Dec::digits(d.m) <= 18)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d.m));
    else
        sqlite3_result_double(ctx, d.toDouble());
}

// ROUND and TRUNC of numbers, with places that may be negative.
void roundNumber(sqlite3_context *ctx, int argc, sqlite3_value **a, bool cut)
{
    // Shared by trunc and roundFn, which have dealt with dates and a NULL number before they call.
    // Only the places can still be NULL here.
    if (argc > 1 && sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::optional<Dec> d = decOf(a[0], *nlsOf(ctx));
    if (!d) {
        // A double that Dec does not hold is returned as it is; a text or BLOB that cannot be read
        // is an error.
        if (sqlite3_value_type(a[0]) == SQLITE_FLOAT) {
            sqlite3_result_value(ctx, a[0]);
            return;
        }
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    // beyond 100 places either way the result is the value itself or zero
    const int places = argc > 1 ? int(clampedInt(a[1], -100, 100)) : 0;
    const Dec r = d->rounded(places, cut);
    // With no places kept the result is whole and may be an integer, so ROUND(2.6) gives the
    // integer 3, while ROUND(2.56, 1) stays a double.
    resultDec(ctx, r, places <= 0 || sqlite3_value_type(a[0]) == SQLITE_INTEGER);
}

void trunc(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Dates come first because they are stored as text and would otherwise be refused as numbers.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT && looksLikeDate(text(a[0]))) {
        QDateTime dt = textToDate(text(a[0]));
        const QString f = argc > 1 ? text(a[1]).toUpper() : QStringLiteral("DD");
        QDate d = dt.date();
        if (f == QLatin1String("MM") || f == QLatin1String("MONTH") || f == QLatin1String("MON"))
            d = QDate(d.year(), d.month(), 1);
        else if (f == QLatin1String("YYYY") || f == QLatin1String("YEAR") || f == QLatin1String("YY"))
            d = QDate(d.year(), 1, 1);
        else if (f != QLatin1String("DD") && f != QLatin1String("DDD") && f != QLatin1String("J")) {
            fail(ctx, QStringLiteral("ORA-01898: too many precision specifiers"));
            return;
        }
        // The time of day goes to midnight with every unit: '2024-08-20 15:30:00' with MM gives
        // '2024-08-01 00:00:00'.
        resultText(ctx, dateToText(QDateTime(d, QTime(0, 0))));
        return;
    }
    // At zero or more places an integer has nothing to cut and skips the decimal work. Negative
    // places go on to roundNumber, where TRUNC(1299, -2) becomes 1200.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && (argc == 1 || sqlite3_value_int(a[1]) >= 0)) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]));
        return;
    }
    roundNumber(ctx, argc, a, true);
}

void substr(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    const QString s = valueText(a[0], *nlsOf(ctx));
    if (s.isNull() || sqlite3_value_type(a[1]) == SQLITE_NULL
        || (argc > 2 && sqlite3_value_type(a[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The bounds lie far beyond any text, yet are small enough that adding the text's length
    // cannot overflow.
    qint64 pos = clampedInt(a[1], -(qint64(1) << 40), qint64(1) << 40);
    if (pos == 0) pos = 1;
    // A negative position counts from the end. SUBSTR('abcdef', -3, 2) gives 6 - 3 + 1 = 4 and so
    // 'de'. A position before the first character stays below 1 and ends in NULL.
    if (pos < 0) pos = s.size() + pos + 1;
    if (pos < 1 || pos > s.size()) {
        sqlite3_result_null(ctx);
        return;
    }
    qint64 len = s.size() - pos + 1;
    if (argc > 2) {
        const double l = double(clampedInt(a[2], -1, qint64(1) << 40));
        // A length below 1 gives NULL rather than an empty text; the lower clamp of -1 keeps huge
        // negative lengths on this side.
        if (l < 1) {
            sqlite3_result_null(ctx);
            return;
        }
        len = std::min<qint64>(len, qint64(l));
    }
    resultText(ctx, s.mid(pos - 1, len));
}

template <int Side>   // 0 both, 1 left, 2 right
void trimFn(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    QString s = valueText(a[0], *nlsOf(ctx));
    if (s.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    // The set is a collection of single characters, not a word: LTRIM('xyxa', 'xy') leaves 'a'.
    // Without it only blanks are removed, not tabs.
    const QString set = argc > 1 ? text(a[1]) : QStringLiteral(" ");
    if (set.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    // The second loop stops at b, so a text made up only of set characters ends with b equal to e,
    // and resultText turns that into NULL.
    int b = 0, e = int(s.size());
    if (Side != 2)
        while (b < e && set.contains(s[b])) ++b;
    if (Side != 1)
        while (e > b && set.contains(s[e - 1])) --e;
    resultText(ctx, s.mid(b, e - b));
}

// Every letter, accented ones too, one character for one (no 'ß' to 'SS').
template <bool Upper> void caseFn(sqlite3_context *ctx, int, sqlite3_value **a)
{
    QString s = valueText(a[0], *nlsOf(ctx));
    if (s.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    for (QChar &c : s) c = Upper ? c.toUpper() : c.toLower();
    resultText(ctx, s);
}

// Words are runs of letters and digits: the first letter of each upper case, the rest lower.
void initcap(sqlite3_context *ctx, int, sqlite3_value **a)
{
    QString s = valueText(a[0], *nlsOf(ctx));
    if (s.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    bool start = true;
    for (QChar &c : s) {
        // Any character that is neither letter nor digit starts a new word, an apostrophe too:
        // o'neil becomes O'Neil. A leading digit uses up the start, so 2nd stays 2nd.
        const bool alnum = c.isLetterOrNumber();
        c = alnum && start ? c.toUpper() : c.toLower();
        start = !alnum;
    }
    resultText(ctx, s);
}

template <bool Left> void padFn(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    const QString s = valueText(a[0], *nlsOf(ctx));
    if (s.isNull() || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A huge width is held at the 32-bit maximum, which tooLong then refuses before any text is
    // built.
    const qint64 n = clampedInt(a[1], -1, std::numeric_limits<qint32>::max());
    const QString pad = argc > 2 ? text(a[2]) : QStringLiteral(" ");
    // An empty pad has to be ruled out before the fill loop, which would never end with it.
    if (n < 1 || pad.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    if (tooLong(ctx, n)) return;
    // A text longer than the width is cut on the right by both LPAD and RPAD.
    if (s.size() >= n) {
        resultText(ctx, s.left(n));
        return;
    }
    // Whole copies of the pad are added until the gap is covered, then the surplus is cut:
    // LPAD('7', 4, 'ab') needs three characters, builds 'abab', keeps 'aba' and gives 'aba7'.
    QString fill;
    while (fill.size() < n - s.size()) fill += pad;
    fill.truncate(n - s.size());
    resultText(ctx, Left ? fill + s : s + fill);
}

void concat(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    const Nls &nls = *nlsOf(ctx);
    QString out;
    for (int i = 0; i < argc; ++i) {
        // Checked before each part is added, so memory stays bounded. A text has at least as many
        // UTF-8 bytes as characters, so counting bytes can only overstate its length.
        if (tooLong(ctx, qint64(out.size()) + sqlite3_value_bytes(a[i]))) return;
        // A NULL adds nothing, as in Oracle: 'a' joined with NULL is 'a'. If all parts are NULL,
        // resultText returns NULL.
        out += valueText(a[i], nls);
    }
    resultText(ctx, out);
}

// Text read by a number format: 9 and 0 digits, D or '.' the decimal mark, G or ','
// group marks, S/MI/PR signs, $ and FM; G and D are the session's characters.
std::optional<Dec> parseByFormat(const QString &textIn, const QString &fmtIn, const Nls &nls)
{
    // First takes the sign marks off the format, then counts its digit places, and finally reads
    // the text against those counts. No value comes back when either of the two does not fit.
    QString fmt = fmtIn.toUpper();
    if (fmt.startsWith(QLatin1String("FM"))) fmt = fmt.mid(2);
    bool mi = false, pr = false;
    if (fmt.endsWith(QLatin1String("MI"))) {
        mi = true;
        fmt.chop(2);
    } else if (fmt.endsWith(QLatin1String("PR"))) {
        pr = true;
        fmt.chop(2);
    }
    if (fmt.startsWith(u'S'))
        fmt = fmt.mid(1);
    else if (fmt.endsWith(u'S'))
        fmt.chop(1);
    // Both marks stay null if the format lacks them, and the text may then not contain them
    // either.
    QChar decimal, group;
    int intDigits = 0, fracDigits = 0;
    bool dollar = false, afterDecimal = false;
    for (QChar c : fmt) {
        if (c == u'9' || c == u'0')
            (afterDecimal ? fracDigits : intDigits)++;
        else if (c == u'D' || c == u'.') {
            if (afterDecimal) return std::nullopt;
            afterDecimal = true;
            decimal = c == u'D' ? nls.decimal : QChar(u'.');
        } else if (c == u'G' || c == u',') {
            group = c == u'G' ? nls.group : QChar(u',');
        } else if (c == u'$') {
            dollar = true;
        } else {
            return std::nullopt;
        }
    }
    QString t = textIn.trimmed();
    bool neg = false;
    // PR writes a negative number in angle brackets, so '<12>' with 999PR is -12. MI puts the sign
    // at the end, so '12-' with 999MI is -12 as well.
    if (pr && t.startsWith(u'<') && t.endsWith(u'>')) {
        neg = true;
        t = t.mid(1, t.size() - 2);
    }
    if (mi && (t.endsWith(u'-') || t.endsWith(u'+'))) {
        neg = t.endsWith(u'-');
        t.chop(1);
    }
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        neg = t.startsWith(u'-');
        t = t.mid(1);
    }
    // A dollar sign in the format allows one in the text but does not demand it.
    if (dollar && t.startsWith(u'$')) t = t.mid(1);
    QString plain;
    int ints = 0, fracs = 0;
    bool point = false;
    // Rebuilds the number with '.' as its mark and without groups: '1.234,56' with 9G999D99, comma
    // as decimal and point as group mark, becomes 1234.56 with four and two digits counted. Group
    // marks are skipped wherever they stand before the decimal mark.
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            (point ? fracs : ints)++;
        } else if (!decimal.isNull() && c == decimal && !point) {
            point = true;
            plain += u'.';
        } else if (!group.isNull() && c == group && !point) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    // The text may have fewer digits than the format has places but not more, on either side of
    // the mark: '123' with 99 is refused.
    if (plain.isEmpty() || ints > intDigits || fracs > fracDigits) return std::nullopt;
    std::optional<Dec> d = Dec::parse(plain);
    if (d && neg) d->m = -d->m;
    return d;
}

void toNumber(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(a[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (argc == 1 && isNumber(a[0])) {
        sqlite3_result_value(ctx, a[0]);
        return;
    }
    const Nls &nls = *nlsOf(ctx);
    std::optional<Dec> d =
        argc > 1 ? parseByFormat(valueText(a[0], nls), text(a[1]), nls) : Dec::parse(text(a[0]), nls.decimal);
    if (!d) {
        // beyond the exact range: a plain double
        bool ok = false;
        QString t = text(a[0]).trimmed();
        t.replace(nls.decimal, u'.');
        // Only the call without a format has this way out. With a format ok stays false, so a text
        // that does not fit it ends in the error below.
        const double v = argc == 1 ? plainDouble(t, &ok) : 0;
        if (ok) {
            sqlite3_result_double(ctx, v);
            return;
        }
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    // The integral flag lets '12' come back as an integer, while '1.5' is a double.
    resultDec(ctx, *d, true);
}

// A number operand of + and -: integers stay integers.
bool operand(sqlite3_value *v, const Nls &nls, qint64 &i, double &d, bool &isInt)
{
    // Fills either i or d and says in isInt which one counts; the other is not to be used. Returns
    // false for NULL, BLOB and unreadable text, and sets no error itself.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        i = sqlite3_value_int64(v);
        isInt = true;
        return true;
    case SQLITE_FLOAT:
        d = sqlite3_value_double(v);
        isInt = false;
        return true;
    case SQLITE_TEXT: {
        QString t = text(v).trimmed();
        t.replace(nls.decimal, u'.');
        bool ok = false;
        // An integer is tried first, so '12' stays an exact integer; '1,5' with a decimal comma
        // fails here and is then read as 1.5.
        i = t.toLongLong(&ok);
        if (ok) {
            isInt = true;
            return true;
        }
        d = plainDouble(t, &ok);
        isInt = false;
        return ok;
    }
    default: return false;
    }
}

// Addition and subtraction for numbers and dates. Dates are sorted out first, then two integers
// are computed exactly, then Dec is tried, and a plain double is the last resort.
template <bool Add> void arith(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const Nls &nls = *nlsOf(ctx);
    const bool d0 = sqlite3_value_type(a[0]) == SQLITE_TEXT && looksLikeDate(text(a[0]));
    const bool d1 = sqlite3_value_type(a[1]) == SQLITE_TEXT && looksLikeDate(text(a[1]));
    qint64 i0 = 0, i1 = 0;
    double f0 = 0, f1 = 0;
    bool int0 = false, int1 = false;
    if (d0 && d1) {
        if (Add) {
            fail(ctx, QStringLiteral("ORA-00975: date + date not allowed"));
            return;
        }
        // Counts from the second date to the first, so the result is positive if the first is
        // later: noon on 2 March minus midnight on 1 March is 1.5.
        const double days = double(textToDate(text(a[1])).secsTo(textToDate(text(a[0])))) / 86400.0;
        if (days == std::trunc(days))
            sqlite3_result_int64(ctx, qint64(days));
        else
            sqlite3_result_double(ctx, days);
        return;
    }
    if (d0 || d1) {
        // A number plus a date is allowed in either order, but a date cannot be taken from a
        // number.
        if (d1 && !Add) {
            fail(ctx, QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER got DATE"));
            return;
        }
        sqlite3_value *num = d0 ? a[1] : a[0];
        if (!operand(num, nls, i0, f0, int0)) {
            fail(ctx, QStringLiteral("ORA-01722: invalid number"));
            return;
        }
        const double days = (int0 ? double(i0) : f0) * (Add ? 1 : -1);
        // The years 1 to 9999 span about 3.65 million days, so a shift of 4 million or more leaves
        // them from any start. It gives an invalid date without computing seconds that might
        // overflow. Smaller shifts are rounded to whole seconds: 1/24 of a day is 3600.
        const QDateTime r =
            std::fabs(days) < 4e6 ? textToDate(text(d0 ? a[0] : a[1])).addSecs(qRound64(days * 86400.0)) : QDateTime();
        if (!yearInRange(ctx, r.isValid() ? r.date().year() : 0)) return;
        resultText(ctx, dateToText(r));
        return;
    }
    if (!operand(a[0], nls, i0, f0, int0) || !operand(a[1], nls, i1, f1, int1)) {
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    if (int0 && int1) {
        qint64 r;
        // On overflow the code goes on to the decimal and double paths below instead of returning
        // a wrapped value.
        if (!(Add ? __builtin_add_overflow(i0, i1, &r) : __builtin_sub_overflow(i0, i1, &r))) {
            sqlite3_result_int64(ctx, r);
            return;
        }
    }
    const double x = int0 ? double(i0) : f0, y = int1 ? double(i1) : f1;
    // in decimal: 0.1 + 0.2 is 0.3
    std::optional<Dec> dx = int0 ? Dec::of(static_cast<long long>(i0)) : Dec::of(f0);
    std::optional<Dec> dy = int1 ? Dec::of(static_cast<long long>(i1)) : Dec::of(f1);
    if (dx && dy) {
        // Subtraction is done as the addition of the negated second operand.
        if (!Add) dy->m = -dy->m;
        if (const std::optional<Dec> r = Dec::add(*dx, *dy)) {
            sqlite3_result_double(ctx, r->toDouble());
            return;
        }
    }
    resultDouble(ctx, Add ? x + y : x - y);
}

// * and / of NUMBER: decimal, integers stay integers; x / 0 is ORA-01476.
template <bool Mul> void mulDiv(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const Nls &nls = *nlsOf(ctx);
    // Only products of two stored integers stay integers, and only if they fit 64 bits. Division
    // has no such path, so 7 / 2 is 3.5, where SQLite's own operator would give 3.
    if (Mul && sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
        sqlite3_int64 r;
        if (!__builtin_mul_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r)) {
            sqlite3_result_int64(ctx, r);
            return;
        }
    }
    qint64 i0 = 0, i1 = 0;
    double f0 = 0, f1 = 0;
    bool int0 = false, int1 = false;
    if (!operand(a[0], nls, i0, f0, int0) || !operand(a[1], nls, i1, f1, int1)) {
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    const double x = int0 ? double(i0) : f0, y = int1 ? double(i1) : f1;
    // Checked before either kind of division, so neither Dec::div nor the double fallback meets a
    // zero divisor.
    if (!Mul && y == 0) {
        fail(ctx, QStringLiteral("ORA-01476: divisor is equal to zero"));
        return;
    }
    std::optional<Dec> dx = int0 ? Dec::of(static_cast<long long>(i0)) : Dec::of(f0);
    std::optional<Dec> dy = int1 ? Dec::of(static_cast<long long>(i1)) : Dec::of(f1);
    if (dx && dy) {
        if (const std::optional<Dec> r = Mul ? Dec::mul(*dx, *dy) : Dec::div(*dx, *dy)) {
            sqlite3_result_double(ctx, r->toDouble());
            return;
        }
    }
    resultDouble(ctx, Mul ? x * y : x / y);
}

// MOD(m, n): the remainder with the sign of m; MOD(m, 0) is m.
void modFn(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const Nls &nls = *nlsOf(ctx);
    std::optional<Dec> m = decOf(a[0], nls), n = decOf(a[1], nls);
    if (!m || !n) {
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    const bool integral = sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER;
    // Has to come before the remainder below, since an integer % 0 is undefined.
    if (n->m == 0) {
        resultDec(ctx, *m, integral);
        return;
    }
    // Brings both numbers to one scale so that their digits can be divided as integers. If that
    // does not work out, fmod follows the same sign rule.
    if (!Dec::align(*m, *n)) {
        sqlite3_result_double(ctx, std::fmod(m->toDouble(), n->toDouble()));
        return;
    }
    Dec r;
    // In C++ the remainder takes the sign of the left operand, as MOD needs: -7 and 3 give -1. For
    // 5.5 and 2 the aligned digits are 55 and 20, the remainder is 15, and at scale 1 that is 1.5.
    r.m = m->m % n->m;
    r.scale = m->scale;
    r.normalize();
    resultDec(ctx, r, integral);
}

void roundFn(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT && looksLikeDate(text(a[0]))) {
        // a date to the nearest day, month or year
        const QDateTime dt = textToDate(text(a[0]));
        const QString f = argc > 1 ? text(a[1]).toUpper() : QStringLiteral("DD");
        QDate d = dt.date();
        if (f == QLatin1String("DD") || f == QLatin1String("DDD") || f == QLatin1String("J")) {
            // The turning points are noon for a day, the 16th for a month and July for a year:
            // 2024-07-01 rounded to YYYY is 2025-01-01.
            if (dt.time().hour() >= 12) d = d.addDays(1);
        } else if (f == QLatin1String("MM") || f == QLatin1String("MONTH") || f == QLatin1String("MON")) {
            // Goes to the first of the month before adding one, so no day has to be fitted into a
            // shorter month.
            d = QDate(d.year(), d.month(), 1);
            if (dt.date().day() >= 16) d = d.addMonths(1);
        } else if (f == QLatin1String("YYYY") || f == QLatin1String("YEAR") || f == QLatin1String("YY")) {
            d = QDate(d.year() + (d.month() >= 7 ? 1 : 0), 1, 1);
        } else {
            fail(ctx, QStringLiteral("ORA-01898: too many precision specifiers"));
            return;
        }
        resultText(ctx, dateToText(QDateTime(d, QTime(0, 0))));
        return;
    }
    roundNumber(ctx, argc, a, false);
}

// SUM in decimal, also as a window function.
struct SumState {   // zero bytes are the empty state
    // SQLite hands out this memory zeroed and no constructor runs on it, so each field has to mean
    // "nothing added yet" when all its bytes are zero.
    Dec sum;
    // The same sum in double, kept up from the first row so that it is complete if the decimal sum
    // has to be given up.
    double fallback;
    // Once set it stays set, also when the row that caused it leaves a window, because sum has
    // missed values from then on.
    bool inexact;
    bool fractional;
    // The number of rows in the sum that are not NULL; rows leaving a window lower it again.
    sqlite3_int64 count;
};

// With Sign 1 a row enters the sum, with -1 it leaves a moving window. SUM and AVG share this step
// and differ only in how they read the state.
template <int Sign> void sumStep(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // NULL is skipped on the way in and on the way out, so count stays balanced.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) return;
    auto *st = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    std::optional<Dec> d = decOf(a[0], *nlsOf(ctx));
    if (!d) {
        // A double that Dec does not take only ends the exact sum; an unreadable text or a BLOB
        // ends the statement.
        if (sqlite3_value_type(a[0]) != SQLITE_FLOAT) {
            fail(ctx, QStringLiteral("ORA-01722: invalid number"));
            return;
        }
        st->inexact = true;
    }
    if (sqlite3_value_type(a[0]) != SQLITE_INTEGER) st->fractional = true;
    // a stored number is its own double; only a text needs the decimal's
    const bool isText = sqlite3_value_type(a[0]) == SQLITE_TEXT;
    st->fallback += Sign * (d && isText ? d->toDouble() : sqlite3_value_double(a[0]));
    if (!st->inexact && d) {
        if (Sign < 0) d->m = -d->m;
        // If the decimal sum no longer fits, the row is not lost: fallback has already taken it in
        // above.
        const std::optional<Dec> r = Dec::add(st->sum, *d);
        if (r)
            st->sum = *r;
        else
            st->inexact = true;
    }
    st->count += Sign;
}

void sumResult(sqlite3_context *ctx)
{
    // Size 0 asks for the state without creating one, so a group in which every value was NULL, or
    // without rows, has no state and gives NULL.
    auto *st = static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0));
    if (!st || st->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // This also serves as the window's current value and may run many times, so it leaves the
    // state unchanged. The sum is an integer only if every value added was one.
    if (!st->inexact)
        resultDec(ctx, st->sum, !st->fractional);
    else
        resultDouble(ctx, st->fallback);
}

// AVG over the same decimal sum.
void avgResult(sqlite3_context *ctx)
{
    auto *st = static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0));
    if (!st || st->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!st->inexact) {
        // The mean is returned as a double even for integers: 1 and 2 give 1.5.
        if (const std::optional<Dec> r = Dec::div(st->sum, Dec::of(static_cast<long long>(st->count)))) {
            sqlite3_result_double(ctx, r->toDouble());
            return;
        }
    }
    resultDouble(ctx, st->fallback / double(st->count));
}

// INSTR(text, sought[, start[, occurrence]]): a negative start searches backwards from the end.
void instr(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(a[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    const Nls &nls = *nlsOf(ctx);
    const QString s = valueText(a[0], nls), sub = valueText(a[1], nls);
    // The clamp also keeps the negation of start below from overflowing.
    const qint64 start = argc > 2 ? clampedInt(a[2], -(qint64(1) << 40), qint64(1) << 40) : 1;
    const qint64 occurrence = argc > 3 ? clampedInt(a[3], -1, qint64(1) << 40) : 1;
    if (occurrence < 1) {
        fail(ctx, QStringLiteral("ORA-01428: argument '%1' is out of range").arg(occurrence));
        return;
    }
    // A start of 0 or beyond the text, and an empty text or search text, give 0 for "not found"
    // rather than an error.
    if (start == 0 || s.isEmpty() || sub.isEmpty() || start > s.size() + 1 || -start > s.size()) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    qint64 found = 0, seen = 0;
    if (start > 0) {
        qsizetype from = qsizetype(start - 1);
        while (from <= s.size()) {
            const qsizetype at = s.indexOf(sub, from);
            if (at < 0) break;
            if (++seen == occurrence) {
                found = at + 1;
                break;
            }
            // The search goes on one character after the last match, so overlapping matches count:
            // INSTR('aaa', 'aa', 1, 2) is 2.
            from = at + 1;
        }
    } else {
        // A start of -1 is the last character. In 'abcab' the search for 'ab' begins at index 4,
        // finds the match that starts at index 3 and returns 4.
        qsizetype from = s.size() + qsizetype(start);
        while (from >= 0) {
            const qsizetype at = s.lastIndexOf(sub, from);
            if (at < 0) break;
            if (++seen == occurrence) {
                found = at + 1;
                break;
            }
            // After a match at index 0 this becomes -1 and the loop has to stop, because
            // lastIndexOf reads a negative start as counted from the end and would find matches
            // again.
            from = at - 1;
        }
    }
    sqlite3_result_int64(ctx, found);
}

// REPLACE(text, sought[, replacement]): without a replacement the sought text is removed.
void replaceFn(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    const Nls &nls = *nlsOf(ctx);
    QString s = valueText(a[0], nls);
    if (s.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString sought = valueText(a[1], nls);
    // Nothing to look for leaves the text as it is; QString::replace would insert the replacement
    // between all characters.
    if (sought.isEmpty()) {
        resultText(ctx, s);
        return;
    }
    const QString by = argc > 2 ? valueText(a[2], nls) : QString();
    // The final length is worked out before the text is built, and only if it can grow. The count
    // includes overlapping matches, so the figure is an upper bound.
    if (by.size() > sought.size() && tooLong(ctx, s.size() + s.count(sought) * (by.size() - sought.size()))) return;
    resultText(ctx, s.replace(sought, by));
}

// TRANSLATE(text, from, to): characters of from without a partner in to are removed.
void translateFn(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const Nls &nls = *nlsOf(ctx);
    const QString s = valueText(a[0], nls), from = valueText(a[1], nls), to = valueText(a[2], nls);
    if (s.isNull() || from.isNull() || to.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    QString out;
    for (QChar c : s) {
        // If a character stands in from more than once, its first place decides. TRANSLATE('2-3',
        // '23-', 'ab') maps 2 to a and 3 to b, and drops the dash at index 2, which has no
        // partner.
        const qsizetype k = from.indexOf(c);
        if (k < 0)
            out += c;
        else if (k < to.size())
            out += to[k];
    }
    resultText(ctx, out);
}

void nvl2(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // The first argument is only tested and never returned: the second stands for "has a value",
    // the third for NULL.
    sqlite3_result_value(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[2] : a[1]);
}

// TRIM(LEADING | TRAILING | BOTH c FROM text); the mode is 'L', 'T' or 'B'.
void trimFrom(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const Nls &nls = *nlsOf(ctx);
    const QString mode = text(a[0]), set = valueText(a[1], nls), s = valueText(a[2], nls);
    if (set.isNull() || s.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    // Unlike LTRIM and RTRIM, this form takes exactly one character.
    if (set.size() != 1) {
        fail(ctx, QStringLiteral("ORA-30001: trim set should have only one character"));
        return;
    }
    qsizetype b = 0, e = s.size();
    // Each mode switches off the opposite side: 'T' keeps the start and 'L' keeps the end, so 'B'
    // trims both.
    if (mode != QLatin1String("T"))
        while (b < e && s[b] == set[0]) ++b;
    if (mode != QLatin1String("L"))
        while (e > b && s[e - 1] == set[0]) --e;
    resultText(ctx, s.mid(b, e - b));
}

// Sets the error itself when it returns false, so callers just return. They check for NULL
// beforehand, since NULL would be reported here as CHAR.
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, QDateTime &out)
{
    const QString t = text(v);
    if (!looksLikeDate(t)) {
        fail(ctx,
             QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got %1")
                 .arg(isNumber(v) ? QStringLiteral("NUMBER") : QStringLiteral("CHAR")));
        return false;
    }
    out = textToDate(t);
    return true;
}

bool lastDayOfMonth(const QDate &d) { return d.day() == d.daysInMonth(); }

// ADD_MONTHS: a month end, or a day the target month lacks, gives the target's last day.
void addMonths(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QDateTime dt;
    if (!dateArg(ctx, a[0], dt)) return;
    const QDate d = dt.date();
    // 200000 months are more than 16000 years, beyond the allowed span from any start, so a
    // clamped value still ends in the year error.
    const qint64 months = clampedInt(a[1], -200000, 200000);
    // Months are counted from year 0. November 2024 plus 3 is 24288 + 10 + 3 = 24301, and divided
    // by 12 that is 2025 with month index 1, February.
    const qint64 total = qint64(d.year()) * 12 + d.month() - 1 + months;
    if (!yearInRange(ctx, total >= 0 ? total / 12 : -1)) return;
    const QDate first = QDate(d.year(), d.month(), 1).addMonths(int(months));
    // 31 January 2024 plus one month gives 29 February, and 29 February plus one month gives 31
    // March, because a month end stays a month end. Other days are kept or cut to the length of
    // the month.
    const int day = lastDayOfMonth(d) ? first.daysInMonth() : std::min(d.day(), first.daysInMonth());
    resultText(ctx, dateToText(QDateTime(QDate(first.year(), first.month(), day), dt.time())));
}

void lastDay(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QDateTime dt;
    if (!dateArg(ctx, a[0], dt)) return;
    const QDate d = dt.date();
    // Only the day changes; the time of day is kept.
    resultText(ctx, dateToText(QDateTime(QDate(d.year(), d.month(), d.daysInMonth()), dt.time())));
}

// MONTHS_BETWEEN: whole months when the days match or both are month ends, else
// the rest in days of a 31-day month, time of day included.
void monthsBetween(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QDateTime x, y;
    if (!dateArg(ctx, a[0], x) || !dateArg(ctx, a[1], y)) return;
    const QDate d1 = x.date(), d2 = y.date();
    const int months = (d1.year() - d2.year()) * 12 + (d1.month() - d2.month());
    // In both cases the time of day is ignored and the result is a whole number: 31 March and 29
    // February 2024 are exactly one month apart.
    if (d1.day() == d2.day() || (lastDayOfMonth(d1) && lastDayOfMonth(d2))) {
        sqlite3_result_double(ctx, months);
        return;
    }
    const double secs1 = x.time().msecsSinceStartOfDay() / 1000.0, secs2 = y.time().msecsSinceStartOfDay() / 1000.0;
    // The rest may be negative and then reduces the months: 1 March against 15 February 2024 is 1
    // month and 1 - 15 = -14 days, so 1 - 14/31, about 0.55.
    const double rest = (d1.day() - d2.day()) + (secs1 - secs2) / 86400.0;
    sqlite3_result_double(ctx, months + rest / 31.0);
}

// A text compared with a number becomes a number (ORA-01722 when it is none); with a
// date, a date in the session's format.
void coerce(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // The first argument is the other side of the comparison and gives only its type; the result
    // is the second argument, converted if needed.
    const int type = sqlite3_value_type(a[0]);
    if (sqlite3_value_type(a[1]) != SQLITE_TEXT
        || (type != SQLITE_INTEGER && type != SQLITE_FLOAT && type != SQLITE_TEXT)) {
        sqlite3_result_value(ctx, a[1]);
        return;
    }
    const Nls &nls = *nlsOf(ctx);
    if (type == SQLITE_TEXT) {
        const QString lit = text(a[1]);
        // Dates are compared as text, so both sides need the same form: with the format
        // DD.MM.YYYY, '05.03.2024' becomes '2024-03-05 00:00:00'. Text that cannot be read as a
        // date is passed on unchanged, without an error.
        if (looksLikeDate(text(a[0])) && !looksLikeDate(lit)) {
            std::vector<DateToken> toks;
            QDateTime dt;
            QString err;
            if (parseDateFormat(nls.dateFormat, toks) && parseDate(lit.trimmed(), toks, dt, err)) {
                resultText(ctx, dateToText(dt));
                return;
            }
        }
        sqlite3_result_value(ctx, a[1]);
        return;
    }
    const std::optional<Dec> d = Dec::parse(text(a[1]), nls.decimal);
    if (!d) {
        // A number Dec does not take is tried once more as a plain double, this time with '.' as
        // its decimal mark.
        bool ok = false;
        const double v = plainDouble(text(a[1]).trimmed(), &ok);
        if (ok) {
            sqlite3_result_double(ctx, v);
            return;
        }
        fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        return;
    }
    resultDec(ctx, *d, true);
}

void oneRow(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // The first argument is a row count, the second the value to return. A count of 0 or 1 lets
    // the value through.
    if (sqlite3_value_int64(a[0]) > 1) {
        fail(ctx, QStringLiteral("ORA-01427: single-row subquery returns more than one row"));
        return;
    }
    sqlite3_result_value(ctx, a[1]);
}

void sysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The offset shifts the local clock of this machine by whole seconds.
    resultText(ctx, dateToText(QDateTime::currentDateTime().addSecs(nlsOf(ctx)->clockOffsetSecs)));
}

void add(sqlite3 *db, const char *name, int args, void (*f)(sqlite3_context *, int, sqlite3_value **), Nls *nls,
         bool deterministic = true)
{
    // The deterministic flag lets SQLite compute a call with constant arguments once per
    // statement. A function that depends on the clock has to be registered without it.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    // The last argument, the destructor, is null, so the Nls object still belongs to the caller
    // and has to live as long as the functions can be called.
    sqlite3_create_function_v2(db, name, args, flags, nls, f, nullptr, nullptr, nullptr);
}

}   // namespace

// The fixed width with year first makes the order of the texts the order of the dates. An invalid
// date gives an empty text, which resultText turns into NULL.
QString dateToText(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QDateTime textToDate(const QString &text)
{
    // The length alone chooses between the form with time and the form without, which means
    // midnight. Any other length gives an invalid date.
    if (text.size() == 19) return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (text.size() == 10) return QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return QDateTime();
}

bool looksLikeDate(const QString &t)
{
    // The cheap length test comes first because this runs on nearly every text argument; only
    // texts of 10 or 19 characters reach the pattern.
    if (t.size() != 19 && t.size() != 10) return false;
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?$"));
    // The pattern checks the shape and textToDate the calendar: '2024-02-30' matches the pattern
    // but is no date.
    return re.match(t).hasMatch() && textToDate(t).isValid();
}

QString numberText(double v, QChar decimal)
{
    // Whole numbers below 1e15 are written as integers, which keeps them out of the exponent form.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return QString::number(qlonglong(v));
    // Fifteen significant digits hide the noise of binary fractions: a double sum of 0.1 and 0.2
    // prints as 0.3.
    QString s = QString::number(v, 'g', 15);
    if (s.contains(u'e')) return s.toUpper();
    // Oracle writes no zero before the decimal mark: 0.5 becomes .5 and -0.5 becomes -.5.
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    s.replace(u'.', decimal);
    return s;
}

void registerAll(sqlite3 *db, Nls *nls)
{
    // A function with optional arguments is registered once for each count it accepts, so SQLite
    // itself refuses other counts; -1 accepts any. Names SQLite already has, such as substr, round
    // or upper, are replaced on this connection for these counts.
    add(db, "nvl", 2, nvl, nls);
    add(db, "decode", -1, decode, nls);
    add(db, "to_char", 1, toChar, nls);
    add(db, "to_char", 2, toChar, nls);
    add(db, "to_date", 1, toDate, nls);
    add(db, "to_date", 2, toDate, nls);
    add(db, "to_number", 1, toNumber, nls);
    add(db, "to_number", 2, toNumber, nls);
    add(db, "trunc", 1, trunc, nls);
    add(db, "trunc", 2, trunc, nls);
    add(db, "substr", 2, substr, nls);
    add(db, "substr", 3, substr, nls);
    add(db, "trim", 1, trimFn<0>, nls);
    add(db, "ltrim", 1, trimFn<1>, nls);
    add(db, "ltrim", 2, trimFn<1>, nls);
    add(db, "rtrim", 1, trimFn<2>, nls);
    add(db, "rtrim", 2, trimFn<2>, nls);
    add(db, "upper", 1, caseFn<true>, nls);
    add(db, "lower", 1, caseFn<false>, nls);
    add(db, "lpad", 2, padFn<true>, nls);
    add(db, "lpad", 3, padFn<true>, nls);
    add(db, "rpad", 2, padFn<false>, nls);
    add(db, "rpad", 3, padFn<false>, nls);
    add(db, "kdb_concat", -1, concat, nls);
    add(db, "kdb_add", 2, arith<true>, nls);
    add(db, "kdb_one_row", 2, oneRow, nls);
    add(db, "kdb_sub", 2, arith<false>, nls);
    // The one function registered as not deterministic, since its result changes with the clock.
    add(db, "kdb_sysdate", 0, sysdate, nls, false);
    add(db, "kdb_mul", 2, mulDiv<true>, nls);
    add(db, "kdb_div", 2, mulDiv<false>, nls);
    add(db, "kdb_coerce", 2, coerce, nls);
    add(db, "kdb_trim", 3, trimFrom, nls);
    add(db, "mod", 2, modFn, nls);
    add(db, "round", 1, roundFn, nls);
    add(db, "round", 2, roundFn, nls);
    add(db, "initcap", 1, initcap, nls);
    add(db, "instr", 2, instr, nls);
    add(db, "instr", 3, instr, nls);
    add(db, "instr", 4, instr, nls);
    add(db, "replace", 2, replaceFn, nls);
    add(db, "replace", 3, replaceFn, nls);
    add(db, "translate", 3, translateFn, nls);
    add(db, "nvl2", 3, nvl2, nls);
    add(db, "add_months", 2, addMonths, nls);
    add(db, "last_day", 1, lastDay, nls);
    add(db, "months_between", 2, monthsBetween, nls);
    // The order of the callbacks is step, final, value, inverse. The result function serves as
    // both final and value, and sumStep<-1> takes rows out again when a window frame moves on.
    sqlite3_create_window_function(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nls, sumStep<1>, sumResult,
                                   sumResult, sumStep<-1>, nullptr);
    sqlite3_create_window_function(db, "avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nls, sumStep<1>, avgResult,
                                   avgResult, sumStep<-1>, nullptr);
}

}   // namespace kdb::fn
