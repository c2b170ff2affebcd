// The parking-area editor: coordinate mappings, shapes, the renderer and the
// dialog over the fake SDK.
#include "device/area_editor.h"
#include "qt_wait.h"
#include "device/area_geometry.h"
#include "device_fakes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

// Tests the parking-area editor from its arithmetic up to its dialog. Mapping functions convert
// between the camera's 0–256 area scale and client pixels, and load and save records with a fixed
// vertex order and GB2312 names cut at whole characters. Shapes hit-test vertex squares before
// their inside and clamp drags to bounds; the renderer lightens enabled areas and darkens outside
// each one. The editor dialog, run over the fake SDK with handle 7, reads areas at open, fetches a
// snapshot on a worker, saves through SetParkingAreaCfg and reports through the recording prompts.
QString U(const char* text) { return QString::fromUtf8(text); }

// qGray weights the channels, so on the grey fills used here it returns the shared channel value.
int Grey(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

// Vertices run top-left, bottom-left, bottom-right, top-right, so vertex 0 is (l, t) and vertex 2
// is (r, b), as the hit and drag tests below rely on.
CParkAreaPolygon Square(int l, int t, int r, int b, bool enabled = true) {
  CParkAreaPolygon shape(QString(), {QPoint(l, t), QPoint(l, b), QPoint(r, b), QPoint(r, t)},
                         enabled);
  return shape;
}

}  // namespace

TEST(AreaMapping, EveryValueRoundTripsAtEverySizeFrom256) {
  // From 256 pixels up each area unit spans at least one pixel, so every value 0–256 must come
  // back unchanged.
  for (int size = 256; size <= 4096; ++size) {
    for (int value = 0; value <= 256; ++value) {
      const int pixel = AreaToClient(value, size);
      ASSERT_EQ(ClientToArea(pixel, size), value) << "size " << size << " value " << value;
    }
  }
  // 3 × 782 / 256 ≈ 9.2 gives 9, and 9 × 256 / 782 ≈ 2.95 must give 3 again, so the reverse
  // mapping cannot just truncate.
  EXPECT_EQ(AreaToClient(3, 782), 9);
  EXPECT_EQ(ClientToArea(9, 782), 3);
  EXPECT_EQ(AreaToClient(256, 782), 782);
  EXPECT_EQ(ClientToArea(782, 782), 256);
  // Camera values outside the picture map without overflow.
  EXPECT_EQ(ClientToArea(AreaToClient(-40, 1000), 1000), -40);
  // The product of INT32_MAX and 4096 exceeds int, so a positive result shows the mapping computes
  // in a wider type.
  EXPECT_GT(AreaToClient(INT32_MAX, 4096), 0);
}

TEST(AreaMapping, LoadsInDrawingOrderAndSavesUneditedRecordsByteForByte) {
  const int w = 782, h = 437;
  KX_PARKING_AREA_CFG in[3] = {
      MakeArea("A", 1, 0, 0, 256, 0, 256, 256, 0, 256),
      MakeArea("\xE9\x46", 0, 3, 7, 250, 11, 240, 199, 13, 201),  // GBK only: not GB2312
      MakeArea("\xB3\xB5\xCE\xBB", 1, 1, 2, 3, 4, 5, 6, 7, 8)};
  // The first record's corners (0,0), (256,0), (256,256), (0,256) in that order become (0,0),
  // (0,h), (w,h), (w,0).
  const auto shapes = LoadAreas(in, 3, w, h);
  ASSERT_EQ(shapes.size(), 3u);
  // Points 1, 4, 3, 2: the first record covers the window.
  const std::array<QPoint, 4> whole = {QPoint(0, 0), QPoint(0, h), QPoint(w, h), QPoint(w, 0)};
  EXPECT_EQ(shapes[0].Vertices(), whole);
  EXPECT_EQ(shapes[2].Vertices()[0], QPoint(AreaToClient(1, w), AreaToClient(2, h)));
  EXPECT_EQ(shapes[2].Vertices()[1], QPoint(AreaToClient(7, w), AreaToClient(8, h)));
  EXPECT_EQ(shapes[2].Vertices()[2], QPoint(AreaToClient(5, w), AreaToClient(6, h)));
  EXPECT_EQ(shapes[2].Vertices()[3], QPoint(AreaToClient(3, w), AreaToClient(4, h)));
  EXPECT_EQ(shapes[2].Name(), U("车位"));
  EXPECT_FALSE(shapes[1].Enabled());

  KX_PARKING_AREA_CFG out[3];
  // Filling with 0x5A before saving makes the byte comparison fail unless saving writes every byte
  // of each record, name tail included.
  std::memset(out, 0x5A, sizeof out);
  ASSERT_TRUE(SaveAreas(shapes, w, h, out, 3));
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  // A count other than the number of shapes writes nothing.
  std::memset(out, 0x5A, sizeof out);
  EXPECT_FALSE(SaveAreas(shapes, w, h, out, 2));
  EXPECT_EQ(out[0].point_x1, 0);
  EXPECT_EQ(out[0].parking_frame_name[0], 0);
}

TEST(AreaMapping, EditedNamesAreWrittenInGb2312OrRefused) {
  KX_PARKING_AREA_CFG in[2] = {MakeArea("a", 1, 0, 0, 0, 0, 0, 0, 0, 0),
                               MakeArea("b", 1, 0, 0, 0, 0, 0, 0, 0, 0)};
  auto shapes = LoadAreas(in, 2, 256, 256);
  shapes[0].SetName(U("东门"));
  KX_PARKING_AREA_CFG out[2];
  ASSERT_TRUE(SaveAreas(shapes, 256, 256, out, 2));
  EXPECT_STREQ(out[0].parking_frame_name, "\xB6\xAB\xC3\xC5");
  EXPECT_STREQ(out[1].parking_frame_name, "b");
  // Shape 1 is edited here, so the reported index is 1, the offending record's position.
  shapes[1].SetName(U("镕"));
  int bad = -1;
  EXPECT_FALSE(SaveAreas(shapes, 256, 256, out, 2, &bad));
  EXPECT_EQ(bad, 1);
}

TEST(AreaMapping, NamesAreCutAtWholeGb2312Characters) {
  // 130 single-byte characters are cut to 127 bytes; 65 two-byte characters to 63, since a 64th
  // would need bytes 127 and 128.
  EXPECT_EQ(CutToGbBytes(QString(130, QLatin1Char('a')), 127).size(), 127);
  EXPECT_EQ(CutToGbBytes(QString(65, QChar(0x4E2D)), 127).size(), 63);  // "中"
  EXPECT_EQ(CutToGbBytes(QStringLiteral("ab"), 127), QStringLiteral("ab"));
}

TEST(AreaShape, HitTestPicksVertexSquaresThenTheInside) {
  struct Case {
    QPoint p;
    int mode;  // -1: no hit
  };
  // Square with vertex 0 at (100, 100), vertex 2 at (200, 200).
  const Case cases[] = {
      {{90, 90}, 0},   {{109, 109}, 0}, {{110, 100}, 4}, {{100, 110}, 4}, {{89, 100}, -1},
      {{190, 190}, 2}, {{209, 209}, 2}, {{210, 200}, -1}, {{150, 150}, 4}, {{250, 150}, -1},
      {{92, 195}, 1},  {{205, 92}, 3},
  };
  for (const Case& c : cases) {
    CParkAreaPolygon shape = Square(100, 100, 200, 200);
    EXPECT_EQ(shape.HitTest(c.p), c.mode >= 0) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(shape.DragMode(), c.mode) << c.p.x() << "," << c.p.y();
  }
  // A self-crossing bow tie: inside its two triangles only.
  CParkAreaPolygon bow(QString(), {QPoint(0, 0), QPoint(100, 100), QPoint(100, 0), QPoint(0, 100)},
                       true);
  EXPECT_TRUE(bow.HitTest(QPoint(20, 50)));
  EXPECT_FALSE(bow.HitTest(QPoint(50, 20)));
  // Disabled shapes are hit too.
  CParkAreaPolygon off = Square(100, 100, 200, 200, false);
  EXPECT_TRUE(off.HitTest(QPoint(150, 150)));
}

TEST(AreaShape, DraggingStaysInsideTheBounds) {
  const int w = 300, h = 200;
  CParkAreaPolygon shape = Square(100, 50, 200, 150);
  // Bounds 5..295 by 5..195: a vertex moved to x = 295 stays put, 294 is accepted, x = 4 is
  // refused while y keeps the last accepted value, and (5,5) is accepted.
  shape.SetBounds(5, 5, w - 5, h - 5);
  ASSERT_TRUE(shape.HitTest(QPoint(200, 150)));  // vertex 2
  shape.DragTo(QPoint(w - 5, 150));
  EXPECT_EQ(shape.Vertices()[2], QPoint(200, 150));
  shape.DragTo(QPoint(w - 6, 150));
  EXPECT_EQ(shape.Vertices()[2], QPoint(w - 6, 150));
  shape.DragTo(QPoint(4, 150));
  EXPECT_EQ(shape.Vertices()[2], QPoint(w - 6, 150));
  shape.DragTo(QPoint(5, 5));
  EXPECT_EQ(shape.Vertices()[2], QPoint(5, 5));
  shape.EndDrag();

  CParkAreaPolygon whole = Square(100, 50, 200, 150);
  whole.SetBounds(5, 5, w - 5, h - 5);
  ASSERT_TRUE(whole.HitTest(QPoint(150, 100)));
  // Moving the whole shape keeps its size: a 500-pixel move left and up stops with vertex 0 on the
  // bound (5,5), vertex 2 at (105,105).
  whole.DragTo(QPoint(150 - 500, 100 - 500));
  EXPECT_EQ(whole.Vertices()[0], QPoint(5, 5));
  EXPECT_EQ(whole.Vertices()[2], QPoint(105, 105));
  whole.DragTo(QPoint(150 + 500, 100 + 500));
  EXPECT_EQ(whole.Vertices()[2], QPoint(w - 5, h - 5));
  EXPECT_EQ(whole.Vertices()[0], QPoint(w - 105, h - 105));
  // Offsets count from the press at (150,100) and the vertices saved then: (10,−10) puts vertex 0
  // at (100,50) + (10,−10) = (110,40).
  whole.DragTo(QPoint(160, 90));  // from the saved start: plain move
  EXPECT_EQ(whole.Vertices()[0], QPoint(110, 40));
}

TEST(AreaRenderer, BlendsEachEnabledAreaAtFiftyOf255) {
  QImage picture(100, 100, QImage::Format_RGB32);
  picture.fill(QColor(128, 128, 128));
  QImage surface(100, 100, QImage::Format_RGB32);

  RenderAreas(&surface, picture, {});
  EXPECT_EQ(Grey(surface, 50, 50), 128);

  // At 50/255 the inside goes 128 + 50 × 127 / 255 ≈ 153 and the outside 128 × 205 / 255 ≈ 103; a
  // disabled area changes neither.
  RenderAreas(&surface, picture, {Square(20, 20, 80, 80)});
  EXPECT_NEAR(Grey(surface, 50, 50), 153, 2);  // inside
  EXPECT_NEAR(Grey(surface, 95, 95), 103, 2);  // outside
  EXPECT_NEAR(Grey(surface, 17, 20), 153, 2);  // corner circle outside the square
  EXPECT_NEAR(Grey(surface, 50, 10), 103, 2);

  RenderAreas(&surface, picture, {Square(20, 20, 80, 80, false)});
  EXPECT_EQ(Grey(surface, 50, 50), 128);
  EXPECT_EQ(Grey(surface, 95, 95), 128);

  RenderAreas(&surface, picture, {Square(20, 20, 40, 40), Square(60, 60, 80, 80)});
  // A point outside both areas is darkened once for each: 128 × 205 × 205 / 255² ≈ 83.
  EXPECT_NEAR(Grey(surface, 95, 5), 83, 2);

  // No picture: black, with the areas over it.
  RenderAreas(&surface, QImage(), {Square(20, 20, 80, 80)});
  EXPECT_NEAR(Grey(surface, 50, 50), 50, 2);
  EXPECT_EQ(Grey(surface, 95, 95), 0);

  // A picture of another size is stretched over the whole surface.
  QImage small(10, 10, QImage::Format_RGB32);
  small.fill(QColor(200, 200, 200));
  RenderAreas(&surface, small, {});
  EXPECT_NEAR(Grey(surface, 99, 99), 200, 1);
}

TEST(AreaRenderer, NameGoesAboveVertexZeroOrBelowNearTheTop) {
  // The name rectangle, 1000 by 20, sits 20 pixels above vertex 0 while that leaves y ≥ 0; with
  // the top at 19 it starts at vertex 0 instead.
  EXPECT_EQ(Square(30, 40, 80, 80).NameRect(), QRect(30, 20, 1000, 20));
  EXPECT_EQ(Square(30, 20, 80, 80).NameRect(), QRect(30, 0, 1000, 20));
  EXPECT_EQ(Square(30, 19, 80, 80).NameRect(), QRect(30, 19, 1000, 20));
}

class AreaEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second area is disabled, and the failing GetSnapImage keeps the picture empty unless a
    // test sets it.
    sdk.areas = {MakeArea("one", 1, 10, 10, 100, 10, 100, 100, 10, 100),
                 MakeArea("two", 0, 120, 10, 200, 10, 200, 100, 120, 100),
                 MakeArea("three", 1, 10, 120, 100, 120, 100, 200, 10, 200)};
    sdk.SetResult("GetSnapImage", -1);
  }
  // setHandle comes before initialise, since the read at initialise uses the handle; saves then
  // send it, as the "7,0" arguments below show.
  std::unique_ptr<CRecongnizeRect> Open(int handle = 7) {
    auto editor = std::make_unique<CRecongnizeRect>(sdk, prompts, sleeper);
    editor->setHandle(handle);
    editor->initialise();
    return editor;
  }
  template <typename T>
  static T* Find(QWidget* w, int id) {
    return w->findChild<T*>(QStringLiteral("id%1").arg(id));
  }
  DeviceFakeSdk sdk;
  RecordingPrompts prompts;
  FastSleeper sleeper;
};

TEST_F(AreaEditorTest, CaptionsAndControls) {
  auto editor = Open();
  EXPECT_EQ(editor->windowTitle(), U("识别区域"));
  EXPECT_EQ(Find<QCheckBox>(editor.get(), 1009)->text(), U("车位区域1"));
  EXPECT_EQ(Find<QCheckBox>(editor.get(), 1011)->text(), U("车位区域2"));
  EXPECT_EQ(Find<QCheckBox>(editor.get(), 1013)->text(), U("车位区域3"));
  EXPECT_EQ(Find<QPushButton>(editor.get(), 1015)->text(), U("保存"));
  for (int id : {1010, 1012, 1014}) EXPECT_NE(Find<QLineEdit>(editor.get(), id), nullptr);
  QWidget* drawing = Find<QWidget>(editor.get(), 65535);
  ASSERT_NE(drawing, nullptr);
  EXPECT_GE(drawing->width(), 256);
  EXPECT_GE(drawing->height(), 256);
  EXPECT_EQ(Find<QWidget>(editor.get(), 1007)->size(), drawing->size());
}

TEST_F(AreaEditorTest, FillsTheControlsByAreaCount) {
  auto editor = Open();
  // The read asks for 3 areas first; with a fourth on the camera a second read with capacity 4
  // follows, as the next test shows.
  EXPECT_EQ(sdk.area_capacities, std::vector<unsigned short>({3}));
  EXPECT_TRUE(Find<QCheckBox>(editor.get(), 1009)->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(editor.get(), 1011)->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(editor.get(), 1013)->isChecked());
  EXPECT_EQ(Find<QLineEdit>(editor.get(), 1014)->text(), QStringLiteral("three"));
  editor.reset();

  sdk.areas.resize(2);
  editor = Open();
  EXPECT_EQ(Find<QLineEdit>(editor.get(), 1012)->text(), QStringLiteral("two"));
  EXPECT_TRUE(Find<QCheckBox>(editor.get(), 1013)->isHidden());
  EXPECT_TRUE(Find<QLineEdit>(editor.get(), 1014)->isHidden());
  editor.reset();

  sdk.areas.resize(1);
  editor = Open();
  EXPECT_EQ(Find<QLineEdit>(editor.get(), 1010)->text(), QString());
  EXPECT_FALSE(Find<QCheckBox>(editor.get(), 1009)->isChecked());
  // With one area the first controls keep their defaults, yet the shape is drawn: 50 on the black
  // background inside it, in a drawing window of 640 by 360.
  ASSERT_EQ(editor->drawingWindow()->shapes().size(), 1u);
  const QImage shown = editor->drawingWindow()->render();
  EXPECT_NEAR(qGray(shown.pixel(AreaToClient(50, 640), AreaToClient(50, 360))), 50, 2);
}

TEST_F(AreaEditorTest, SavesWhatWasReadAndEveryAreaOfALargerCamera) {
  sdk.areas.push_back(MakeArea("four", 1, 200, 200, 256, 200, 256, 256, 200, 256));
  auto editor = Open();
  EXPECT_EQ(sdk.area_capacities, std::vector<unsigned short>({3, 4}));
  EXPECT_EQ(editor->drawingWindow()->shapes().size(), 4u);
  QTest::mouseClick(Find<QPushButton>(editor.get(), 1015), Qt::LeftButton);
  ASSERT_EQ(sdk.saved_areas.size(), 1u);
  ASSERT_EQ(sdk.saved_areas[0].size(), 4u);
  // Unedited records are sent byte for byte as the fake returned them, all four of them.
  EXPECT_EQ(std::memcmp(sdk.saved_areas[0].data(), sdk.areas.data(), 4 * sizeof sdk.areas[0]), 0);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, U("保存成功"));
  EXPECT_EQ(prompts.messages[0].caption, U("提示信息"));

  sdk.SetResult("SetParkingAreaCfg", -1);
  editor->save();
  EXPECT_EQ(prompts.messages.back().text, U("保存失败"));
}

TEST_F(AreaEditorTest, FailedReadLeavesTheEditorEmptyAndSavesCountZero) {
  sdk.SetResult("GetParkingAreaCfg", -1);
  auto editor = Open();
  EXPECT_TRUE(editor->drawingWindow()->shapes().empty());
  editor->save();
  ASSERT_EQ(sdk.saved_areas.size(), 1u);
  EXPECT_TRUE(sdk.saved_areas[0].empty());
  for (const auto& call : sdk.Calls()) {
    if (call.name == "SetParkingAreaCfg") {
      // Handle 7 and a count of 0: after a failed read the save sends no records.
      EXPECT_EQ(call.args, "7,0");
    }
  }
}

TEST_F(AreaEditorTest, EditsNamesAndSwitchesAreas) {
  auto editor = Open();
  QLineEdit* name1 = Find<QLineEdit>(editor.get(), 1010);
  name1->setText(QString(130, QLatin1Char('x')));
  // The name field applies the same whole-character cut as saving, and the shape gets the cut
  // name.
  EXPECT_EQ(name1->text().size(), 127);
  EXPECT_EQ(editor->drawingWindow()->shapes()[0].Name().size(), 127);
  name1->setText(QString(65, QChar(0x4E2D)));
  EXPECT_EQ(name1->text().size(), 63);

  // Each checkbox toggles its area: area 2 was disabled and becomes enabled, area 1 the reverse.
  QTest::mouseClick(Find<QCheckBox>(editor.get(), 1011), Qt::LeftButton);
  EXPECT_TRUE(editor->drawingWindow()->shapes()[1].Enabled());
  QTest::mouseClick(Find<QCheckBox>(editor.get(), 1009), Qt::LeftButton);
  EXPECT_FALSE(editor->drawingWindow()->shapes()[0].Enabled());

  // A name outside GB2312 is refused at saving, naming its area; nothing is sent.
  Find<QLineEdit>(editor.get(), 1014)->setText(U("镕"));
  // The refused save sends nothing and the message names area 3 by its position.
  editor->save();
  EXPECT_TRUE(sdk.saved_areas.empty());
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back().text, U("车位区域3含有GB2312不支持的字符"));

  Find<QLineEdit>(editor.get(), 1014)->setText(U("东"));
  editor->save();
  ASSERT_EQ(sdk.saved_areas.size(), 1u);
  std::string zhong;
  // Each of the 63 characters takes two bytes, 126 in all, below the 127-byte limit.
  for (int i = 0; i < 63; ++i) zhong += "\xD6\xD0";
  EXPECT_EQ(std::string(sdk.saved_areas[0][0].parking_frame_name), zhong);
  EXPECT_EQ(std::strlen(sdk.saved_areas[0][0].parking_frame_name), 126u);
  EXPECT_EQ(sdk.saved_areas[0][0].parking_frame_enable, 0);
  EXPECT_EQ(sdk.saved_areas[0][1].parking_frame_enable, 1);
  EXPECT_STREQ(sdk.saved_areas[0][2].parking_frame_name, "\xB6\xAB");
}

TEST_F(AreaEditorTest, MouseDragsTheLaterAreaEvenWhenDisabled) {
  // Two overlapping areas; the second one is switched off.
  sdk.areas = {MakeArea("a", 1, 0, 0, 128, 0, 128, 128, 0, 128),
               MakeArea("b", 0, 64, 64, 192, 64, 192, 192, 64, 192)};
  auto editor = Open();
  CVideoRectWnd* drawing = editor->drawingWindow();
  const QPoint inside(AreaToClient(100, 640), AreaToClient(100, 360));
  const auto before0 = drawing->shapes()[0].Vertices();
  const auto before1 = drawing->shapes()[1].Vertices();
  // The press lands where both areas overlap; the later area, index 1, is taken although disabled,
  // and the repaint timer runs only while the drag lasts.
  QTest::mousePress(drawing, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_TRUE(drawing->repaintTimer().isActive());
  QTest::mouseMove(drawing, inside + QPoint(10, 7));
  QTest::mouseRelease(drawing, Qt::LeftButton, Qt::NoModifier, inside + QPoint(10, 7));
  EXPECT_FALSE(drawing->repaintTimer().isActive());
  EXPECT_EQ(drawing->shapes()[0].Vertices(), before0);
  EXPECT_EQ(drawing->shapes()[1].Vertices()[0], before1[0] + QPoint(10, 7));
  // A move after the release drags nothing.
  QTest::mouseMove(drawing, inside + QPoint(40, 40));
  EXPECT_EQ(drawing->shapes()[1].Vertices()[0], before1[0] + QPoint(10, 7));
}

TEST_F(AreaEditorTest, SnapshotArrivesDecodedAndFailureStaysBlack) {
  sdk.SetResult("GetSnapImage", 0);
  sdk.snapshot = MakeJpeg(64, 36, 200);
  auto editor = Open();
  ASSERT_TRUE(WaitFor([&] { return !editor->drawingWindow()->picture().isNull(); }));
  const QImage shown = editor->drawingWindow()->render();
  // Outside both enabled areas: darkened twice.
  EXPECT_NEAR(qGray(shown.pixel(630, 350)), 200 * 205 * 205 / (255 * 255), 4);
  editor->reject();
  // The snapshot is fetched once per open, not again at reject.
  EXPECT_TRUE(sdk.Count("GetSnapImage") == 1);

  sdk.SetResult("GetSnapImage", -1);
  editor = Open();
  editor->reject();  // joins the worker
  QCoreApplication::processEvents();
  EXPECT_TRUE(editor->drawingWindow()->picture().isNull());
  EXPECT_EQ(qGray(editor->drawingWindow()->render().pixel(630, 350)), 0);
}

TEST_F(AreaEditorTest, EnterIsSwallowedAndEscapeOrTheCloseBoxWaitForTheSnapshot) {
  for (const bool escape : {true, false}) {
    std::atomic<bool> finished{false};
    // The snapshot call takes 100 ms, so finished is true after the close only if the close waited
    // for the worker.
    sdk.during_snapshot = [&finished] {
      QThread::msleep(100);
      finished = true;
    };
    auto editor = Open();
    editor->show();
    // Return must not end the dialog as the default button would.
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible());
    if (escape) {
      QTest::keyClick(editor.get(), Qt::Key_Escape);
    } else {
      editor->close();
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
  }
}
