// Fuzz target for the OSD, image-settings, result-parameter, mode and camera-mode
// replies. The first input byte picks how the rest is offered: as a whole reply, or
// as the "body" of a well-formed reply of each parser's own type (so the readers
// behind the acceptance checks are reached often). A refused reply must leave the
// caller's destinations untouched; an OSD text that was written must be
// terminated inside its array; nothing may throw or overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "json/json_convert.h"

namespace {

constexpr unsigned char kMarker = 0x5A;

bool Untouched(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != kMarker) return false;
  }
  return true;
}

template <typename T>
std::unique_ptr<T> Filled() {
  std::unique_ptr<T> record(new T);
  std::memset(record.get(), kMarker, sizeof(T));
  return record;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Wrap(bool wrap, const char* type, const std::string& data) {
  if (!wrap) return data;
  return std::string("{\"type\":\"") + type + "\",\"state\":200,\"body\":" + data + "}";
}

void Osd(const std::string& reply, bool kind2) {
  std::string error;
  auto cfg = Filled<KX_OSD_CFG>();
  const bool ok = kind2 ? CJsonConvert::praseOsdCfgTextV2(reply, cfg.get(), error)
                        : CJsonConvert::praseOsdCfgText(reply, cfg.get(), error);
  if (!ok) {
    Check(Untouched(cfg.get(), sizeof(KX_OSD_CFG)));
    return;
  }
  if (!Untouched(cfg->text_buf, sizeof(cfg->text_buf))) {
    Check(std::memchr(cfg->text_buf, 0, sizeof(cfg->text_buf)) != nullptr);
  }
  Check(error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const bool wrap = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;

  Osd(Wrap(wrap, "get_osd_cfg", input), false);
  Osd(Wrap(wrap, "get_osd_prm", input), true);

  auto video = Filled<KX_VIDEO_PARAMETER>();
  if (!CJsonConvert::praseVideoParamText(Wrap(wrap, "AVS_GET_VIDEO_PARAM", input), video.get(),
                                         error)) {
    Check(Untouched(video.get(), sizeof(KX_VIDEO_PARAMETER)));
  }

  const std::string result = Wrap(wrap, "get_result_param", input);
  const std::string small = Wrap(wrap, "get_simg_mdl", input);
  const std::string scene = Wrap(wrap, "get_rec_dis", input);
  const std::string mode = Wrap(wrap, "get_camera_mode_cfg", input);
  struct Ints {
    int a, b;
  };
  const auto ints = [] { return Filled<Ints>(); };
  auto v = ints();
  if (!CJsonConvert::praseSnapImageQualityText(result, &v->a, error)) {
    Check(Untouched(v.get(), sizeof(Ints)));
  }
  v = ints();
  if (!CJsonConvert::praseSnapImageOverlappSwitchText(result, &v->a, &v->b, error)) {
    Check(Untouched(v.get(), sizeof(Ints)));
  }
  v = ints();
  if (!CJsonConvert::praseDetectOnLineSwitchText(result, &v->a, error)) {
    Check(Untouched(v.get(), sizeof(Ints)));
  }
  v = ints();
  if (!CJsonConvert::praseSmallImageCapModeText(small, &v->a, error)) {
    Check(Untouched(v.get(), sizeof(Ints)));
  }
  v = ints();
  if (!CJsonConvert::praseSpecialSceneDisplayText(scene, &v->a, error)) {
    Check(Untouched(v.get(), sizeof(Ints)));
  }
  v = ints();
  if (!CJsonConvert::praseModeConfigText(mode, &v->a, &v->b)) {
    Check(Untouched(v.get(), sizeof(Ints)));
  }
  return 0;
}
