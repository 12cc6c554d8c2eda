/*
 * Matches a request's content type against a wanted media type: parameters are cut off,
 * surrounding blanks trimmed, and the rest compared without regard to case.
 */
#include "server/core/exchange.h"

#include <cctype>

namespace farm::server {

bool HttpRequest::hasMediaType(std::string_view type) const {
  std::string_view t = content_type;
  // Without a ';' find returns npos and substr keeps the whole text.
  t = t.substr(0, t.find(';'));
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t.size() != type.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower((unsigned char)t[i]) != std::tolower((unsigned char)type[i])) return false;
  return true;
}

}  // namespace farm::server
