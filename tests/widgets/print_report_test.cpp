// Print Current List on paper: each of the six report lists of real runs, printed to a PDF
// file as the report window prints it, has all of its text, and every word of it lies inside
// the page (as pdftotext places the words).
#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "QtTestApp.h"
#include "engine/RunFixture.h"
#include "support/ExternalTools.h"
#include "ui/ReportForm.h"
#include "widgets/QtServices.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

struct Word {
  double x_min, y_min, x_max, y_max;
  QString text;
};
struct PrintedPage {
  double width = 0, height = 0;
  std::vector<Word> words;
};

// The pages of a PDF file with the box of every word, from `pdftotext -bbox`.
std::vector<PrintedPage> PagesOf(const QString& pdf) {
  const ToolRun run = RunTool("pdftotext", {"-bbox", pdf, "-"});
  EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
  std::vector<PrintedPage> pages;
  static const QRegularExpression page_re(R"re(<page width="([\d.]+)" height="([\d.]+)")re");
  static const QRegularExpression word_re(
      R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
  for (const QString& line : run.output.split('\n')) {
    if (const auto m = page_re.match(line); m.hasMatch()) {
      pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
    } else if (const auto w = word_re.match(line); w.hasMatch() && !pages.empty()) {
      pages.back().words.push_back({w.captured(1).toDouble(), w.captured(2).toDouble(),
                                    w.captured(3).toDouble(), w.captured(4).toDouble(),
                                    w.captured(5)});
    }
  }
  return pages;
}

// The characters of a text that put ink on paper, in order of their codes: pdftotext gives
// back words, without the blanks, in an order of its own where a line went on below.
std::string Inked(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (!c.isSpace()) out += c;
  }
  std::string chars = out.toStdString();
  std::sort(chars.begin(), chars.end());
  return chars;
}

QString Unescaped(QString text) {
  return text.replace("&lt;", "<")
      .replace("&gt;", ">")
      .replace("&quot;", "\"")
      .replace("&apos;", "'")
      .replace("&amp;", "&");
}

class PrintReportTest : public RunTest {
 protected:
  PrintReportTest() {
    // Folders deep enough that the Added and Deletions lines are wider than the paper.
    const QString deep = "/a folder with a rather long name/and one more level below it";
    src = root.path() + deep + "/source";
    dst = root.path() + deep + "/target";
    QDir().mkpath(src);
    QDir().mkpath(dst);
  }

  // Prints the active page of the report window as Print Current List does, into a PDF file
  // on A4 paper, and checks what the paper shows.
  void PrintAndCheck(int page) {
    SCOPED_TRACE(ui::TReportForm1::PageCaption(page).toStdString());
    form->ReportForm1->TabbedNotebook1.SetTabIndex(page);
    ASSERT_GT(form->ReportForm1->List(page).Count(), 0);
    services.dialogs.printed.clear();
    form->Print1Click();
    ASSERT_EQ(services.dialogs.printed.size(), 1u);
    const form::PrintJob& job = services.dialogs.printed.front();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString pdf = root.path() + "/list" + QString::number(page) + ".pdf";
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(widgets::PrintLines(printer, job));

    const std::vector<PrintedPage> pages = PagesOf(pdf);
    ASSERT_FALSE(pages.empty());
    QString printed;
    for (const PrintedPage& p : pages) {
      EXPECT_NEAR(p.width, 595, 1);
      for (const Word& w : p.words) {
        EXPECT_GE(w.x_min, 0) << w.text.toStdString();
        EXPECT_LE(w.x_max, p.width) << w.text.toStdString() << " at " << w.x_max;
        EXPECT_GE(w.y_min, 0) << w.text.toStdString();
        EXPECT_LE(w.y_max, p.height) << w.text.toStdString();
        printed += Unescaped(w.text);
      }
    }
    // Every character of every line is on the paper.
    EXPECT_EQ(Inked(printed), Inked(job.lines.join('\n')));
    // The heading, with the time it was printed and the list's total, is among them.
    EXPECT_TRUE(job.lines.value(0).contains("Report Printed: "));
    EXPECT_TRUE(job.lines.value(1).contains("Total Size of Files: "));
  }
};

TEST_F(PrintReportTest, EveryListPrintedLiesInsideThePage) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  WriteFile(src + "/a new file with a long name of its own.txt", "added", t_new);
  WriteFile(src + "/updated.txt", "newer", t_new);
  WriteFile(dst + "/updated.txt", "old", t_old);
  WriteFile(src + "/skipped.bak", "excluded", t_new);
  WriteFile(src + "/from 1975.txt", "older than DOS times",
            QDateTime(QDate(1975, 3, 1), QTime(12, 0)));
  WriteFile(dst + "/unmatched junk.txt", "junk", t_old);
  form->ExcludeString.SetText(".BAK;");
  form->ListUnMatchedFiles.SetChecked(true);

  // The pre-report fills every list but Deletions; a replicate then deletes the unmatched file.
  PreReport();
  for (int page :
       {TMainSyncForm::ReportAdded, TMainSyncForm::ReportUpdated, TMainSyncForm::ReportExcluded,
        TMainSyncForm::ReportUnMatched, TMainSyncForm::ReportMessages}) {
    PrintAndCheck(page);
  }
  form->SetDeleteUnmatchedQuietly(true);
  form->DeleteUnmatched.SetTag(0);
  form->ReplicateFolders.SetChecked(true);
  Synchronize();
  PrintAndCheck(TMainSyncForm::ReportDeletions);
}

}  // namespace
}  // namespace qv::test
