#include "desktop/RegionalFormats.h"

namespace kodrun {

QString ShortDateFormat(const QLocale& locale) {
    return locale.dateFormat(QLocale::ShortFormat);
}

QString LongTimeFormat(const QLocale& locale) {
    return WithoutTimeZoneTokens(locale.timeFormat(QLocale::LongFormat));
}

QString WithoutTimeZoneTokens(const QString& format) {
    // Split into unquoted pieces and quoted literals; only unquoted pieces are searched.
    QString out;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // A quoted literal runs to the next lone quote; "''" inside it is one quote.
            qsizetype j = i + 1;
            while (j < n) {
                if (format.at(j) == u'\'') {
                    if (j + 1 < n && format.at(j + 1) == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += format.mid(i, qMin(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == u't') {
            while (i < n && format.at(i) == u't')
                ++i;
            // Drop the blanks that joined the token to what came before; when nothing came
            // before, drop the blanks after it instead.
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            if (out.isEmpty()) {
                while (i < n && format.at(i).isSpace())
                    ++i;
            }
            continue;
        }
        out += c;
        ++i;
    }
    return out.trimmed();
}

QString DateTimeText(const QDateTime& when, const QLocale& locale) {
    const QString date = locale.toString(when.date(), ShortDateFormat(locale));
    if (when.time() == QTime(0, 0, 0, 0))
        return date;
    return date + u' ' + locale.toString(when.time(), LongTimeFormat(locale));
}

}  // namespace kodrun
