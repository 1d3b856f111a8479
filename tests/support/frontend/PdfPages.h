// A PDF file read back with the poppler tools: its text, its words with their boxes, its text
// lines rebuilt from those boxes, its page as an image.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

// Runs a poppler tool (pdftotext, pdfinfo, ...) and returns its standard output; a tool that does
// not end within 30 s or ends with a status other than 0 fails the test.
QByteArray runPdfTool(const QString& program, const QStringList& arguments);

// The text of the PDF file as pdftotext writes it in UTF-8.
QString pdfText(const QString& pdf);

// A word of a page with its box in points, as pdftotext reports it.
struct PdfWord {
  double x1, y1, x2, y2;
  QString text;
};

// The words of the PDF file.
std::vector<PdfWord> pdfWords(const QString& pdf);

// The page's text lines, rebuilt from the word boxes that pdftotext reports: words on one
// baseline, left to right, each gap written as the number of blanks that fill it (the width of
// one character of the line's half-width words, else half the font height). Lines are joined
// with line ends.
QString pdfLines(const QString& pdf);

// The page as an image at dpi dots per inch; pdftoppm writes it beside the PDF file, as its name
// with "_page.png" in place of ".pdf".
QImage pdfRaster(const QString& pdf, int dpi);
