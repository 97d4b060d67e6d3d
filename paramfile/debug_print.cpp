#include <locale.h>

#include <cstdarg>
#include <cstdio>

#include "host/windows_api.h"
#include "paramfile/parameter_block.h"

void DebugPrint(const char* format, ...) {
  // 255 characters is what the debugger shows of one message; the rest is cut.
  char text[256];
  va_list arguments;
  va_start(arguments, format);
#ifdef _WIN32
  static const _locale_t cLocale = _create_locale(LC_ALL, "C");
  // This formatter leaves the buffer unterminated when it cuts.
  text[0] = '\0';
  _vsnprintf_l(text, sizeof text - 1, format, cLocale, arguments);
  text[sizeof text - 1] = '\0';
#else
  // glibc answers "C" with its built-in locale object; nothing to free.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  if (std::vsnprintf(text, sizeof text, format, arguments) < 0) text[0] = '\0';
  uselocale(previous);
#endif
  va_end(arguments);
  OutputDebugStringA(text);
}
