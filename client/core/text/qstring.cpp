#include "client/core/text/qstring.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/core/context.h"

namespace farm {
namespace {

// A decimal number as digits and the position of the decimal point: value = 0.d1d2... ×
// 10^point, i.e. `point` digits stand before the point (negative: leading zeros after it).
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  int point = 0;
};

void trim(Decimal& d) {
  size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  d.digits.erase(0, lead);
  d.point -= static_cast<int>(lead);
  size_t last = d.digits.find_last_not_of('0');
  d.digits.erase(last + 1);
}

// The value's decimal digits at `precision` significant digits (rounded by printf, which
// rounds the exact binary value; what follows rounds these digits, half away from zero).
Decimal fromFloating(double v, int precision) {
  Decimal d;
  d.negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0) return d;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
  // "d.dddddde±XX"
  std::string s(buf);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp = std::atoi(s.c_str() + e + 1);
  for (char c : mant)
    if (c != '.') d.digits.push_back(c);
  d.point = exp + 1;
  trim(d);
  return d;
}

Decimal fromInteger(bool negative, uint64_t magnitude) {
  Decimal d;
  d.negative = negative;
  d.digits = std::to_string(magnitude);
  d.point = static_cast<int>(d.digits.size());
  trim(d);
  return d;
}

// Rounds to `decimals` digits after the point, half away from zero on the digits.
void roundTo(Decimal& d, int decimals) {
  int keep = d.point + decimals;  // digits to keep
  if (keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
      d.digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.point += 1;
    } else {
      d.digits[static_cast<size_t>(i)]++;
    }
  }
  trim(d);
}

std::string integerDigits(const Decimal& d) {
  if (d.point <= 0) return "";
  std::string s;
  for (int i = 0; i < d.point; ++i) s.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
  return s;
}
std::string fractionDigits(const Decimal& d, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    int idx = d.point + i;
    s.push_back(idx >= 0 && idx < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(idx)] : '0');
  }
  return s;
}
std::string group(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[static_cast<size_t>(i)]);
  }
  return out;
}

// Fixed-point text with `decimals` digits (and group separators when asked).
std::string fixed(Decimal d, int decimals, bool grouped) {
  roundTo(d, decimals);
  std::string ip = integerDigits(d);
  if (ip.empty()) ip = "0";
  if (grouped) ip = group(ip);
  std::string out = (d.negative && !d.digits.empty()) ? "-" : "";
  out += ip;
  if (decimals > 0) out += "." + fractionDigits(d, decimals);
  return out;
}

// The general ("G", default) text at `precision` significant digits.
std::string general(double v, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  Decimal d = fromFloating(v, precision);
  if (d.digits.empty()) return d.negative ? "-0" : "0";
  int exp = d.point - 1;  // scientific exponent
  std::string sign = d.negative ? "-" : "";
  if (exp > -5 && exp < precision) {
    std::string ip = integerDigits(d);
    if (ip.empty()) ip = "0";
    int fracCount = static_cast<int>(d.digits.size()) - d.point;
    std::string out = sign + ip;
    if (fracCount > 0) out += "." + fractionDigits(d, fracCount);
    return out;
  }
  std::string out = sign + d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
  return out + e;
}

bool toDecimal(const FormatArg::Value& v, Decimal& out, bool& integral) {
  integral = false;
  if (auto* i = std::get_if<int64_t>(&v)) {
    integral = true;
    out = fromInteger(*i < 0, *i < 0 ? 0 - static_cast<uint64_t>(*i) : static_cast<uint64_t>(*i));
    return true;
  }
  if (auto* u = std::get_if<uint64_t>(&v)) {
    integral = true;
    out = fromInteger(false, *u);
    return true;
  }
  if (auto* f = std::get_if<float>(&v)) {
    if (!std::isfinite(*f)) return false;
    out = fromFloating(*f, 7);
    return true;
  }
  if (auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return false;
    out = fromFloating(*d, 15);
    return true;
  }
  return false;
}

std::string defaultText(const FormatArg::Value& v) {
  struct V {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(uint64_t u) const { return std::to_string(u); }
    std::string operator()(float f) const { return QString::FloatText(f); }
    std::string operator()(double d) const { return QString::DoubleText(d); }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(V{}, v);
}

// Custom numeric patterns made of 0 # . , and literal text around them.
std::string custom(Decimal d, std::string_view pattern) {
  size_t first = pattern.find_first_of("0#.,");
  size_t last = pattern.find_last_of("0#.,");
  if (first == std::string_view::npos) return std::string(pattern);
  std::string_view prefix = pattern.substr(0, first);
  std::string_view body = pattern.substr(first, last - first + 1);
  std::string_view suffix = pattern.substr(last + 1);
  size_t dot = body.find('.');
  std::string_view ipat = body.substr(0, dot);
  std::string_view fpat = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
  int minInt = 0;
  bool grouped = false;
  bool seenDigit = false;
  for (char c : ipat) {
    if (c == '0') ++minInt;
    if (c == '0' || c == '#') seenDigit = true;
    if (c == ',' && seenDigit) grouped = true;
  }
  int minFrac = 0, maxFrac = 0;
  for (char c : fpat) {
    if (c == '0') minFrac = ++maxFrac;
    else if (c == '#') ++maxFrac;
  }
  roundTo(d, maxFrac);
  std::string ip = integerDigits(d);
  while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
  if (grouped) ip = group(ip);
  std::string fp = fractionDigits(d, maxFrac);
  while (static_cast<int>(fp.size()) > minFrac && fp.back() == '0') fp.pop_back();
  std::string out(prefix);
  if (d.negative && !d.digits.empty()) out += "-";
  out += ip;
  if (!fp.empty()) out += "." + fp;
  out += suffix;
  return out;
}

int formatDigits(std::string_view format, int fallback, bool& ok) {
  ok = true;
  if (format.size() == 1) return fallback;
  int n = 0;
  for (char c : format.substr(1)) {
    if (c < '0' || c > '9') {
      ok = false;
      return 0;
    }
    n = n * 10 + (c - '0');
    if (n > 99) {
      ok = false;
      return 0;
    }
  }
  return n;
}

struct Builders {
  std::string share;
};

}  // namespace

std::string QString::FloatText(float value) { return general(value, 7); }
std::string QString::DoubleText(double value) { return general(value, 15); }

std::string QString::FormatValue(const FormatArg& arg, std::string_view format) {
  const auto& v = arg.value();
  if (format.empty()) return defaultText(v);
  Decimal d;
  bool integral = false;
  if (!toDecimal(v, d, integral)) return defaultText(v);
  char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
  bool standard = std::isalpha(static_cast<unsigned char>(format[0])) != 0;
  if (standard) {
    bool ok = true;
    switch (kind) {
      case 'F': {
        int n = formatDigits(format, 2, ok);
        return ok ? fixed(d, n, false) : defaultText(v);
      }
      case 'N': {
        int n = formatDigits(format, 2, ok);
        return ok ? fixed(d, n, true) : defaultText(v);
      }
      case 'D': {
        int n = formatDigits(format, 0, ok);
        if (!ok || !integral) return defaultText(v);
        std::string digits = integerDigits(d);
        if (digits.empty()) digits = "0";
        while (static_cast<int>(digits.size()) < n) digits.insert(digits.begin(), '0');
        return (d.negative && !d.digits.empty() ? "-" : "") + digits;
      }
      case 'G': {
        int n = formatDigits(format, 0, ok);
        if (!ok) return defaultText(v);
        if (integral && n == 0) return defaultText(v);
        double x = std::holds_alternative<float>(v) ? std::get<float>(v) : std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
        if (integral) x = std::holds_alternative<int64_t>(v) ? double(std::get<int64_t>(v)) : double(std::get<uint64_t>(v));
        return general(x, n == 0 ? (std::holds_alternative<float>(v) ? 7 : 15) : n);
      }
      default: return defaultText(v);
    }
  }
  return custom(d, format);
}

std::string QString::FormatArgs(std::string_view src, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(src.size() + 16);
  size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (c == '{' && i + 1 < src.size() && src[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    if (c == '}' && i + 1 < src.size() && src[i + 1] == '}') {
      out.push_back('}');
      i += 2;
      continue;
    }
    if (c != '{') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t close = src.find('}', i);
    if (close == std::string_view::npos) {
      out.append(src.substr(i));
      break;
    }
    std::string_view item = src.substr(i + 1, close - i - 1);
    std::string_view format;
    if (size_t colon = item.find(':'); colon != std::string_view::npos) {
      format = item.substr(colon + 1);
      item = item.substr(0, colon);
    }
    int align = 0;
    bool bad = false;
    if (size_t comma = item.find(','); comma != std::string_view::npos) {
      std::string a(item.substr(comma + 1));
      char* end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      if (a.empty() || *end != '\0') bad = true;
      align = static_cast<int>(n);
      item = item.substr(0, comma);
    }
    size_t index = 0;
    if (item.empty()) bad = true;
    for (char d : item) {
      if (d < '0' || d > '9') {
        bad = true;
        break;
      }
      index = index * 10 + size_t(d - '0');
    }
    if (bad || index >= args.size()) {
      out.append(src.substr(i, close - i + 1));
      i = close + 1;
      continue;
    }
    std::string text = FormatValue(args[index], format);
    // Alignment counts UTF-8 code points.
    int width = 0;
    for (unsigned char ch : text)
      if ((ch & 0xC0) != 0x80) ++width;
    int pad = std::abs(align) - width;
    if (pad > 0 && align > 0) out.append(static_cast<size_t>(pad), ' ');
    out += text;
    if (pad > 0 && align < 0) out.append(static_cast<size_t>(pad), ' ');
    i = close + 1;
  }
  return out;
}

std::string QString::Concat(std::string_view s1, std::string_view s2) {
  std::string out(s1);
  out += s2;
  return out;
}
std::string QString::Concat(std::string_view s1, std::string_view s2, std::string_view s3) {
  std::string out(s1);
  out += s2;
  out += s3;
  return out;
}
std::string QString::Concat(const std::vector<FormatArg>& args) {
  std::string out;
  for (const auto& a : args) out += defaultText(a.value());
  return out;
}

std::string& QString::GetShareStringBuilder() {
  std::string& s = Context::current().singleton<Builders>().share;
  s.clear();
  return s;
}

}  // namespace farm
