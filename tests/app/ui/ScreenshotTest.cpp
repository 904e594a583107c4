// The window with a loaded statement, rendered offscreen: the grid must show content. Set
// MORVAINE_SCREENSHOT to a .png path to keep the picture.
#include "app/StatementFixture.h"
#include "WindowFixture.h"

#include <QImage>
#include <QPixmap>
#include <QTableView>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// Pixels clearly darker than a grid background: text and lines.
int DarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 110) ++n;
  return n;
}

} // namespace

TEST_F(WindowTest, LoadedStatementRendersIntoTheGrid) {
  TfmMain& w = Open();
  w.show();
  // The idle hook's Browse is cancelled: an empty grid.
  ASSERT_TRUE(WaitFor([&] { return !w.FirstTime() && w.grTransactions->isVisible(); }));
  const int empty = DarkPixels(w.grTransactions->viewport()->grab().toImage());

  Dir.Write("statement.ofx", OfxStatement(14, "000123456789", "GROCERY STORE #"));
  Platform.OpenDialogAnswers.push_back({Dir.U16("statement.ofx")});
  w.btBrowseClick();
  ASSERT_TRUE(RunIdleEvents(2));
  const QImage grid = w.grTransactions->viewport()->grab().toImage();
  ASSERT_FALSE(grid.isNull());
  EXPECT_GT(DarkPixels(grid), empty + 1000);

  const QImage window = w.grab().toImage();
  EXPECT_EQ(window.size(), w.size());
  if (const QByteArray path = qgetenv("MORVAINE_SCREENSHOT"); !path.isEmpty()) {
    EXPECT_TRUE(window.save(QString::fromLocal8Bit(path)));
  }
}
