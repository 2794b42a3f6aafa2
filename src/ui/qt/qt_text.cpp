/*
 * Converts text between the framework's bytes and QString, and strips mnemonic markers for
 * display.
 */
#include "ui/qt/qt_text.h"

#include <QStringDecoder>

namespace zentrel::ui::qt {

QString ToQString(std::string_view text) {
  // Stateless makes a sequence cut off at the end an error: "caf" plus the byte E9 fails as UTF-8
  // and becomes "café" through Latin-1.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text) { return text.toStdString(); }

// "&Save && exit" becomes "Save & exit"; a lone "&" at the end is dropped.
QString WithoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace zentrel::ui::qt
