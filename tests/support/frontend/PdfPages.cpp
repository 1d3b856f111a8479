/*
 * Reads PDF files back through poppler's command-line tools, run as child processes. runPdfTool
 * turns a timeout or a non-zero status into non-fatal failures, so callers still get whatever
 * output there was. pdfWords parses the XHTML that pdftotext -bbox writes, and pdfLines groups
 * those words by top edge and rebuilds the gaps between them as blanks.
 */
#include "PdfPages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

QByteArray runPdfTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                             << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

QString pdfText(const QString& pdf) {
  return QString::fromUtf8(runPdfTool("pdftotext", {"-enc", "UTF-8", pdf, "-"}));
}

std::vector<PdfWord> pdfWords(const QString& pdf) {
  const QString xhtml = QString::fromUtf8(runPdfTool("pdftotext", {"-bbox", pdf, "-"}));
  // Attributes must come in this order; anything else is skipped. Word text is kept as written in
  // the XHTML, with entities not unescaped.
  static const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  std::vector<PdfWord> found;
  for (auto it = word.globalMatch(xhtml); it.hasNext();) {
    const auto m = it.next();
    found.push_back({m.captured(1).toDouble(),
                     m.captured(2).toDouble(),
                     m.captured(3).toDouble(),
                     m.captured(4).toDouble(),
                     m.captured(5)});
  }
  return found;
}

QString pdfLines(const QString& pdf) {
  // Words whose top edges round to the same hundredth share a line, e.g. 100.004 and 100.001 both
  // give key 10000.
  std::map<long, std::vector<PdfWord>> lines;  // by top edge in hundredths of a point
  for (const PdfWord& w : pdfWords(pdf)) lines[std::lround(w.y1 * 100)].push_back(w);
  QStringList out;
  for (auto& [top, row] : lines) {
    std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.x1 < b.x1; });
    // Fallback pitch for a line with no ASCII word, e.g. a box 10 pt high gives 5 pt.
    double pitch = (row[0].y2 - row[0].y1) / 2;  // a half-width character of the Gothic font
    for (const PdfWord& w : row) {
      bool ascii =
          std::all_of(w.text.begin(), w.text.end(), [](QChar c) { return c.unicode() < 128; });
      // The last non-empty ASCII word sets the pitch, e.g. "ABC" 15 pt wide gives 5 pt.
      if (ascii && !w.text.isEmpty()) pitch = (w.x2 - w.x1) / w.text.size();
    }
    QString line = row[0].text;
    for (size_t i = 1; i < row.size(); ++i) {
      const double gap = row[i].x1 - row[i - 1].x2;
      // E.g. a 12 pt gap at a 5 pt pitch is 2.4, rounded to 2 blanks.
      const int blanks = static_cast<int>(std::lround(gap / pitch));
      line += QString(blanks, ' ') + row[i].text;
    }
    out << line;
  }
  return out.join('\n');
}

QImage pdfRaster(const QString& pdf, int dpi) {
  const QFileInfo file(pdf);
  const QString stem = file.dir().filePath(file.completeBaseName() + "_page");
  // -singlefile writes only the first page, as stem.png with no page number, which is the name
  // loaded below.
  runPdfTool("pdftoppm", {"-r", QString::number(dpi), "-png", "-singlefile", pdf, stem});
  QImage image(stem + ".png");
  EXPECT_FALSE(image.isNull());
  return image;
}
