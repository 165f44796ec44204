#include "fs/host_case.h"

#include <string>
#include <system_error>

namespace tnrx::fs {

namespace stdfs = std::filesystem;

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

stdfs::path child_host_case(const stdfs::path& folder, std::string_view name) {
  stdfs::path exact = folder / stdfs::path(std::string(name));
  std::error_code ec;
  if (stdfs::symlink_status(exact, ec).type() != stdfs::file_type::not_found && !ec) {
    return exact;
  }
  std::string best;
  bool found = false;
  stdfs::directory_iterator it(folder, stdfs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (ascii_iequal(candidate, name) && (!found || candidate < best)) {
      best = std::move(candidate);
      found = true;
    }
  }
  return found ? folder / stdfs::path(best) : exact;
}

std::optional<stdfs::path> resolve_host_case(const stdfs::path& root, std::string_view rel) {
  if (rel.find('\0') != std::string_view::npos) return std::nullopt;
  stdfs::path out = root;
  size_t pos = 0;
  while (pos <= rel.size()) {
    size_t end = rel.find('/', pos);
    if (end == std::string_view::npos) end = rel.size();
    if (end > pos) out = child_host_case(out, rel.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

}  // namespace tnrx::fs
