// `orvelle preview FILE.qln -o OUT.png [--view V] [--size WxH] [--background COLOR] [--edges]
// [--seams] [--vue FILE.vue [--frame N | --sheet [--start S] [--end E] [--step N]]]`

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/output_file.h"
#include "base/replace_target.h"
#include "cli/load_options_cli.h"
#include "cli/output_path.h"
#include "cli/progress.h"
#include "cli/scene_exports.h"
#include "cli/scene_parts.h"
#include "cli/verb.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"
#include "preview/draw_scene.h"
#include "preview/preview.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/qln_join.h"
#include "qlnfile/vue_file.h"

namespace {

// What the command line, or DrawPartsPicture, asks of one picture. RunPreview takes it by value
// and completes it on the way: ResolveOutputPath settles outPath, and CheckInputs fills
// placementPath when it finds a default file. An empty path means that none was given.
struct PreviewOptions {
  std::vector<std::string> qlnPaths;  // one, or the parts of a whole scene
  std::string placementPath;  // several: their placement file (default: placement.vue beside)
  std::string outPath;
  std::string view = "persp";
  std::string size = "1024x768";
  std::string background = "#404048";
  bool edges = false;
  bool seams = false;
  std::string vuePath;
  // Unset differs from 0: --frame 0 without --vue is refused as a usage error, while an unset
  // frame with --vue draws frame 0.
  std::optional<int> frame;
  bool sheet = false;
  // Unset, they stand for 0, the last frame of the VUE file and 1. The last frame is known only
  // once that file is read, so ChooseFrames fills them in.
  std::optional<int> start, end, step;
  std::vector<std::string> textureFolders;  // --textures: after the QLN file's folder
  std::string namedAfter;  // the scene the QLN files came from, never overwritten; -o a folder:
                           // the picture is named after it (default: the first file)
  PreviewRenderer* renderer = nullptr;           // non-null: draws (borrowed); else RenderPreview
  const std::vector<QlnFile>* models = nullptr;  // qlnPaths as read already, borrowed; or null
};

// Largest side of a picture: well inside what Mesa's off-screen renderer draws.
constexpr int MAX_SIDE = 8192;
// Errors of a file that does not read, printed before the rest are counted.
constexpr size_t MAX_ERRORS_SHOWN = 10;

// "WxH", each side 1 to MAX_SIDE.
bool ParseSize(const std::string& text, int* width, int* height) {
  // The first x splits the text: "1024x768" gives x = 4, with four digits before it and three
  // after.
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  // Signs, blanks and a second x are refused here, before atoi, which would quietly stop at them.
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != x && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  // Five digits a side at most keep the number within int for atoi; 99999 still passes here and
  // fails the MAX_SIDE test below.
  if (x > 5 || text.size() - x - 1 > 5) return false;
  *width = std::atoi(text.substr(0, x).c_str());
  *height = std::atoi(text.substr(x + 1).c_str());
  return *width >= 1 && *height >= 1 && *width <= MAX_SIDE && *height <= MAX_SIDE;
}

// "#rrggbb", "rrggbb", "R,G,B" (0 to 255 each), or black, white, grey/gray.
bool ParseColor(const std::string& text, std::array<uint8_t, 3>* rgb) {
  // Each accepted form sets rgb and returns true; a refusal leaves rgb as it was, since the R,G,B
  // values are gathered apart first.
  if (text == "black") return *rgb = {0, 0, 0}, true;
  if (text == "white") return *rgb = {255, 255, 255}, true;
  if (text == "grey" || text == "gray") return *rgb = {128, 128, 128}, true;
  const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  // Six hex digits are a colour with or without the #, so "102030" is 16, 32, 48.
  if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    // "#404048" is cut into 40, 40 and 48, which in base 16 give 64, 64 and 72.
    for (int i = 0; i < 3; ++i)
      (*rgb)[i] = static_cast<uint8_t>(std::strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    return true;
  }
  int values[3], at = 0;
  size_t from = 0;
  for (; at < 3; ++at) {
    const size_t comma = text.find(',', from);
    const std::string part = text.substr(from, comma == std::string::npos ? comma : comma - from);
    // An empty part, as in "1,,2", or anything but digits is refused, and three digits at most
    // keep atoi far from overflow.
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    values[at] = std::atoi(part.c_str());
    if (values[at] > 255) return false;
    // The last part has no comma after it. The break skips the loop's own increment, so at is
    // raised here to count the parts read: "10,20" ends with at = 2 and is refused below.
    if (comma == std::string::npos) {
      ++at;
      break;
    }
    from = comma + 1;
  }
  if (at != 3 || text.find(',', from) != std::string::npos) return false;
  *rgb = {static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
          static_cast<uint8_t>(values[2])};
  return true;
}

// The usage error for an input that does not read: path and reason on the first line, then one
// indented line for each error. With 13 errors, ten are printed, followed by "and 3 more".
Outcome ReadErrors(const std::string& path, const std::vector<ReadError>& errors,
                   const char* what) {
  std::string message = path + ": " + what;
  for (size_t i = 0; i < errors.size() && i < MAX_ERRORS_SHOWN; ++i)
    message += "\n  " + FormatReadError(path, errors[i]);
  if (errors.size() > MAX_ERRORS_SHOWN)
    message += "\n  and " + std::to_string(errors.size() - MAX_ERRORS_SHOWN) + " more";
  return {kExitUsage, message};
}

// Why the picture must not be written at path, or "": only a regular file is replaced, and never
// one the picture is drawn from.
std::string OutputRefusal(const std::string& path, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  // A bare file name has no parent path and goes to the current folder, so there is no folder to
  // look for.
  if (!folder.empty() && !fs::is_directory(folder, ec))
    return path + ": there is no folder " + folder.string();
  if (std::string refusal = OutputPathRefusal(path); !refusal.empty()) return refusal;
  // A target that does not exist yet cannot be one of the inputs, so there is nothing to compare.
  if (KindOfTarget(path) == TargetKind::kAbsent) return {};
  for (const std::string& input : inputs) {
    // equivalent compares the files themselves, so a link to an input or another spelling of its
    // path is caught too. An input it cannot look at sets ec and is passed over here.
    if (!input.empty() && fs::equivalent(path, input, ec) && !ec)
      return path + ": is " + input + ", which the picture is drawn from; it would be overwritten";
  }
  return {};
}

// The PNG's bytes replace path once they are all on disk; a failure leaves an existing file as
// it was.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string* error) {
  return ReplaceFileSaying(path, bytes.data(), bytes.size(), error);
}

// Turns the option texts into render and refuses values and combinations that cannot be drawn,
// before any input file is read. What depends on the number of frames in the VUE file is left to
// ChooseFrames.
Outcome CheckOptions(const PreviewOptions& o, RenderOptions* render) {
  if (!ParseView(o.view, &render->view))
    return {kExitUsage, "--view " + o.view +
                            ": not a view (persp, front, back, left, right, top, bottom or four)"};
  if (!ParseSize(o.size, &render->width, &render->height))
    return {kExitUsage, "--size " + o.size + ": not WIDTHxHEIGHT with each side 1 to " +
                            std::to_string(MAX_SIDE)};
  if (!ParseColor(o.background, &render->background))
    return {kExitUsage, "--background " + o.background +
                            ": not a colour (#rrggbb, R,G,B from 0 to 255, black, white or grey)"};
  render->edges = o.edges;
  render->seams = o.seams;
  if (o.vuePath.empty() && (o.frame || o.sheet))
    return {kExitUsage, std::string(o.sheet ? "--sheet" : "--frame") + " needs --vue FILE.vue"};
  if (!o.sheet && (o.start || o.end || o.step))
    return {kExitUsage, "--start, --end and --step choose the frames of a --sheet"};
  if (o.sheet && o.frame) return {kExitUsage, "--frame and --sheet exclude each other"};
  // Options not given are skipped. ChooseFrames relies on this lower bound when it turns a frame
  // number into size_t.
  for (const auto& [name, value] :
       {std::pair{"--frame", o.frame}, {"--start", o.start}, {"--end", o.end}}) {
    if (value && *value < 0)
      return {kExitUsage,
              std::string(name) + " " + std::to_string(*value) + ": frames are numbered from 0"};
  }
  // A step of 0 would keep the sheet loop in ChooseFrames on one frame for ever, and a negative
  // one would lead it away from its end.
  if (o.step && *o.step < 1) return {kExitUsage, "--step must be 1 or more"};
  // A picture that could not be written is found out before it is drawn.
  std::vector<std::string> inputs = o.qlnPaths;
  // Paths that were not given go in as empty strings, which OutputRefusal skips.
  inputs.insert(inputs.end(), {o.vuePath, o.placementPath, o.namedAfter});
  if (const std::string refusal = OutputRefusal(o.outPath, inputs); !refusal.empty())
    return {kExitUsage, refusal};
  // Only a pair given in full can be judged here. With one of them unset, ChooseFrames puts in
  // frame 0 or the last frame, and its range tests then keep start from passing end.
  if (o.start && o.end && *o.start > *o.end)
    return {kExitUsage,
            "--start " + std::to_string(*o.start) + " is after --end " + std::to_string(*o.end)};
  return {};
}

// The QLN file, or the parts joined (JoinQlnFiles) by their placement file.
Outcome ReadDrawnFiles(const PreviewOptions& o, QlnFile* file, std::vector<std::string>* warnings) {
  std::vector<ReadError> errors;
  std::vector<QlnFile> read;
  // Models handed in by the caller are used as they are; read stays empty then, and no QLN file is
  // parsed again.
  if (o.models == nullptr) {
    read.resize(o.qlnPaths.size());
    for (size_t i = 0; i < read.size(); ++i) {
      // The first file that fails ends the reading; those after it are not looked at.
      if (!ReadQlnFile(o.qlnPaths[i], read[i], errors))
        return ReadErrors(o.qlnPaths[i], errors, "not a QLN file that can be drawn");
    }
  }
  const std::vector<QlnFile>& parts = o.models != nullptr ? *o.models : read;
  // One file needs neither joining nor placement. A borrowed model is copied, since the caller
  // keeps it, while a file read here is moved out.
  if (parts.size() == 1) {
    *file = o.models != nullptr ? parts[0] : std::move(read[0]);
    return {};
  }
  // Stays unread when no placement path is known; JoinQlnFiles then gets null rather than this
  // empty value.
  VueFile placement;
  if (!o.placementPath.empty() && !ReadVueFile(o.placementPath, placement, errors))
    return ReadErrors(o.placementPath, errors, "not a placement (VUE) file that can be read");
  *file = JoinQlnFiles(parts, o.placementPath.empty() ? nullptr : &placement, *warnings);
  return {};
}

// The placement file of several parts (placement.vue beside the first when none is given), and
// every input checked to be a file that can be read.
Outcome CheckInputs(PreviewOptions* o) {
  if (o->qlnPaths.size() > 1 && o->placementPath.empty()) {
    const std::string beside = PlacementFileBeside(o->qlnPaths[0]);
    // A missing default is no error: placementPath stays empty and the parts are joined without a
    // placement file.
    if (std::filesystem::is_regular_file(beside)) o->placementPath = beside;
  } else if (o->qlnPaths.size() == 1 && !o->placementPath.empty()) {
    return {kExitUsage, "--placement places the parts of a whole scene: give several QLN files"};
  }
  std::vector<std::string> inputs = o->qlnPaths;
  inputs.insert(inputs.end(), {o->vuePath, o->placementPath});
  // vuePath and placementPath may be empty, meaning not given, and are then skipped.
  for (const std::string& input : inputs) {
    if (std::string error; !input.empty() && !CheckInputFile(input, &error))
      return {kExitUsage, error};
  }
  return {};
}

// The placements to draw: the hierarchy's, or the VUE frame or frames asked for.
Outcome ChooseFrames(const PreviewOptions& o, const QlnFile& file, const DrawScene& scene,
                     const VueFile& vue, std::vector<DrawFrame>* frames,
                     std::vector<std::string>* warnings) {
  if (o.vuePath.empty()) {
    frames->push_back(PlaceByHierarchy(file, scene));
    return {};
  }
  const int count = static_cast<int>(vue.frames.size());
  // Refused first, since the default frame 0 and the range named in the messages below need at
  // least one frame.
  if (count == 0) return {kExitUsage, o.vuePath + ": holds no frame"};
  const std::string range = " (it holds frames 0 to " + std::to_string(count - 1) + ")";
  // The nodes are matched once, and the result serves each frame placed below.
  const std::vector<int> matched = MatchVueNodes(scene, vue, o.vuePath, warnings);
  if (!o.sheet) {
    const int frame = o.frame.value_or(0);
    // CheckOptions has refused negative frames, so only the upper end is tested: a file with 5
    // frames takes 0 to 4.
    if (frame >= count)
      return {kExitUsage,
              "--frame " + std::to_string(frame) + ": not a frame of " + o.vuePath + range};
    frames->push_back(PlaceAtVueFrame(file, scene, vue, matched, static_cast<size_t>(frame)));
    // One picture needs no frame number; the user chose it.
    frames->back().label.clear();
    return {};
  }
  const int start = o.start.value_or(0);
  const int end = o.end.value_or(count - 1);
  if (start >= count)
    return {kExitUsage,
            "--start " + std::to_string(start) + ": not a frame of " + o.vuePath + range};
  if (end >= count)
    return {kExitUsage, "--end " + std::to_string(end) + ": not a frame of " + o.vuePath + range};
  const int step = o.step.value_or(1);
  // end is drawn too when the steps land on it: start 2, end 9 and step 3 give 2, 5 and 8. f has
  // 64 bits so that adding a large step near the top of int cannot overflow.
  for (int64_t f = start; f <= end; f += step)
    frames->push_back(PlaceAtVueFrame(file, scene, vue, matched, static_cast<size_t>(f)));
  return {};
}

// Renders the frames and writes the picture, PNG or (by the extension) JPEG.
Outcome DrawAndWrite(const PreviewOptions& o, const DrawScene& scene,
                     const std::vector<DrawFrame>& frames, const RenderOptions& render) {
  // Seams are looked for only when they are to be shown; otherwise the renderer gets an empty
  // list.
  const std::vector<SeamEdge> seams = o.seams ? FindSeams(scene) : std::vector<SeamEdge>{};
  Image image;
  std::string error;
  {
    // The renderer runs in a child that reports nothing on the way.
    ProgressLine progress("rendering " + o.outPath, true);
    // A renderer lent by the caller takes the place of RenderPreview. The block around this ends
    // the progress line before the picture is encoded or an error goes back.
    const bool drawn = o.renderer ? o.renderer->Render(scene, seams, frames, render, &image, &error)
                                  : RenderPreview(scene, seams, frames, render, &image, &error);
    if (!drawn) return {kExitUsage, error};
  }
  std::vector<uint8_t> png;
  // Lower case first, so that .JPG is written as JPEG too. Any extension other than the two below
  // gives PNG, and the vector png holds the bytes in both cases.
  const std::string extension = LowerAscii(std::filesystem::path(o.outPath).extension().string());
  const bool jpeg = extension == ".jpg" || extension == ".jpeg";
  if (!EncodeImage(image, jpeg ? ImageEncoding::kJpeg : ImageEncoding::kPng, &png, &error))
    return {kExitUsage, error};
  if (!WriteFileReplacing(o.outPath, png, &error)) return {kExitUsage, error};
  Outcome done;
  // Names the settled path, which differs from the one typed when -o was a folder.
  done.written = o.outPath;
  return done;
}

// Carries one preview from options to picture: the checks come first, then the files are read, the
// scene built, the frames chosen and the picture drawn. The first outcome other than kExitDone
// ends it. qlnPaths must hold at least one path.
Outcome RunPreview(PreviewOptions o) {
  // The last member is the file name for an output folder: out/demo.qln gives demo.png, unless
  // namedAfter supplies the stem.
  const OutputRule rule{
      "preview",
      {".png", ".jpg", ".jpeg"},
      {},
      std::filesystem::path(o.namedAfter.empty() ? o.qlnPaths.at(0) : o.namedAfter)
              .stem()
              .string() +
          ".png"};
  // The path is settled before CheckOptions, so that the one tested there is the one written at
  // the end.
  if (Outcome bad = ResolveOutputPath(o.outPath, rule, &o.outPath); bad.status != kExitDone)
    return bad;
  RenderOptions render;
  if (Outcome bad = CheckOptions(o, &render); bad.status != kExitDone) return bad;
  // Goes before ReadDrawnFiles, because it may fill in the default placement file that is read
  // there.
  if (Outcome bad = CheckInputs(&o); bad.status != kExitDone) return bad;
  std::vector<std::string> warnings;
  QlnFile file;
  std::vector<ReadError> errors;
  if (Outcome bad = ReadDrawnFiles(o, &file, &warnings); bad.status != kExitDone) return bad;
  VueFile vue;
  if (!o.vuePath.empty() && !ReadVueFile(o.vuePath, vue, errors))
    return ReadErrors(o.vuePath, errors, "not a VUE file that can be read");

  // The QLN files' own folders go in first, so that --textures adds to them and does not come
  // before them.
  std::vector<std::string> folders = PartFolders(o.qlnPaths);
  folders.insert(folders.end(), o.textureFolders.begin(), o.textureFolders.end());
  const std::string& qlnPath = o.qlnPaths[0];
  const DrawScene scene = BuildDrawScene(file, qlnPath, &warnings, folders);
  bool anyTriangle = false;
  for (const DrawMesh& mesh : scene.meshes) anyTriangle = anyTriangle || !mesh.triangles.empty();
  // A scene without triangles earns a warning, not an error: the empty picture is still drawn and
  // written.
  if (!anyTriangle) {
    warnings.push_back(o.qlnPaths.size() == 1 ? qlnPath + " holds no triangle; the picture is empty"
                                              : "the files hold no triangle; the picture is empty");
  }
  std::vector<DrawFrame> frames;
  if (Outcome bad = ChooseFrames(o, file, scene, vue, &frames, &warnings); bad.status != kExitDone)
    return bad;
  // Warnings wait until only the drawing is left, so a run that fails before this point gives its
  // error without them.
  for (const std::string& w : warnings) Warn(w);
  return DrawAndWrite(o, scene, frames, render);
}

}  // namespace

// The way in without a command line: view, size and background keep their defaults, and no VUE
// frame is used. renderer and models are borrowed and may be null. With models, qlnPaths is still
// needed for the input check, the texture folders and the names.
Outcome DrawPartsPicture(const std::vector<std::string>& qlnPaths,
                         const std::vector<QlnFile>* models, const std::string& placement,
                         const std::string& outPath, PreviewRenderer* renderer) {
  PreviewOptions o;
  o.renderer = renderer;
  o.models = models;
  o.qlnPaths = qlnPaths;
  // CheckInputs refuses a placement given with a single file, so it is dropped here instead of
  // becoming an error.
  o.placementPath = qlnPaths.size() > 1 ? placement : std::string();
  o.outPath = outPath;
  return RunPreview(o);
}

// Declares the options and returns the verb with the action to run after parsing. The parser
// writes into the objects behind o and scene, which outlive this function because the action
// shares them; global is held by reference and must live until the action has run.
Verb DeclarePreviewVerb(CLI::App& app, const GlobalOptions& global) {
  auto o = std::make_shared<PreviewOptions>();
  CLI::App* preview = app.add_subcommand(
      "preview", "draw a QLN file to a PNG picture, headless, with its seams if asked");
  preview
      ->add_option("FILE", o->qlnPaths,
                   "the QLN file (textures are looked for beside it); several: the parts of one "
                   "scene (as qln --all writes them), drawn together, each where it stands; or a "
                   "scene file and the NODEs to export from it (or --all), exported to QLN first")
      ->required();
  preview->add_option("--placement", o->placementPath,
                      "with several FILEs: the VUE file that places their roots (default: "
                      "placement.vue beside the first FILE, when it is there)");
  // Without allow_extra_args(false), one --textures could take the arguments after it as folders
  // too, a FILE among them.
  preview
      ->add_option("--textures", o->textureFolders,
                   "a folder to look for textures in, and below it, after the QLN file's own "
                   "(repeatable)")
      ->type_name("DIR")
      ->allow_extra_args(false)
      ->check(CLI::ExistingDirectory);
  preview
      ->add_option("-o,--output", o->outPath,
                   "the PNG (or, for .jpg and .jpeg, JPEG) file to write, or a folder for FILE's "
                   "name with .png (replaced when it exists)")
      ->required();
  preview->add_option("--view", o->view,
                      "persp (default), front, back, left, right, top, bottom, or four: front, "
                      "right, top and persp in one picture");
  preview->add_option("--size", o->size, "WIDTHxHEIGHT of the picture (default 1024x768)");
  preview->add_option("--background", o->background,
                      "#rrggbb, R,G,B (0 to 255), black, white or grey (default #404048)");
  preview->add_flag("--edges", o->edges, "draw every triangle edge, thin, over the shading");
  preview->add_flag("--seams", o->seams,
                    "draw where the file splits vertices, coloured by why (smoothing, texture "
                    "coordinate, colour, surface), with a legend");
  preview->add_option("--vue", o->vuePath, "place the nodes this VUE file names at a frame of it");
  preview->add_option("--frame", o->frame, "the VUE frame to show, from 0 (default 0)");
  preview->add_flag("--sheet", o->sheet,
                    "every VUE frame (or --start to --end every --step) in a grid, numbered");
  preview->add_option("--start", o->start, "first frame of the sheet (default 0)");
  preview->add_option("--end", o->end, "last frame of the sheet (default the VUE file's last)");
  preview->add_option("--step", o->step, "frames between two pictures of the sheet (default 1)");
  preview->footer(
      "Examples:\n  orvelle preview out/demo.qln -o out/demo.png --view four --seams\n  orvelle "
      "preview out/demo.qln --vue out/demo.vue --sheet --step 2 -o out/sheet.jpg");
  auto scene = std::make_shared<ScenePartsRequest>();
  CLI::Option* all = preview->add_flag(
      "--all", scene->all, "with a scene file: every top-most node that can be picked, as qln");
  AddSceneLoadOptions(preview, &scene->load);
  // Works on a copy, so TakeSceneParts can change paths and folders while the parsed options stay
  // as they were. parts is declared out here so that it lives until RunPreview has returned.
  return {preview, [o, scene, all, &global] {
            PreviewOptions given = *o;
            SceneParts parts;
            if (Outcome bad =
                    TakeSceneParts(&given.qlnPaths, &given.textureFolders, &given.placementPath,
                                   &given.namedAfter, *scene, all->count() > 0, global, &parts);
                bad.status != kExitDone)
              return bad;
            return RunPreview(given);
          }};
}
