// The window shown instead of the launcher while a mod commit runs.
#include <imgui.h>

#include <cmath>

#include "mods_job.h"
#include "run.h"
#include "window.h"

// Draws one centred window with a sliding bar and a line of text while a commit is busy. It keeps
// no state between frames: the bar's position comes from ImGui's clock, and the text depends on
// whether a close is waiting for the job. A null job or theme is accepted.
void vui_draw_mod_wait_window(const ModJob* job, const LauncherTheme* t) {
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Zero height: fitted to the content on every frame.
  ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Always);
  if (t) ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(t->bg[0], t->bg[1], t->bg[2], t->bg[3]));
  ImGui::Begin("Preparing game##launch_commit", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted(vui_ui_text("Preparing your game..."));
  // An indeterminate bar: a third of the width sliding across, no text.
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  // Reserves the bar's space, because draw list calls do not move the layout cursor.
  ImGui::Dummy(ImVec2(width, 12));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, ImVec2(a.x + width, a.y + 12), ImGui::GetColorU32(ImGuiCol_FrameBg));
  // Runs from 0 to 1 in about 1.67 seconds, then starts over.
  const float phase = float(std::fmod(ImGui::GetTime() * 0.6, 1.0));
  const float seg = width / 3.0f;
  // With width 300 the segment is 100 and x0 runs from a.x - 100 to a.x + 300; the next line clips
  // it to the bar, so it slides in and out.
  const float x0 = a.x - seg + phase * (width + seg);
  const float left = x0 < a.x ? a.x : x0, right = x0 + seg > a.x + width ? a.x + width : x0 + seg;
  if (right > left) dl->AddRectFilled(ImVec2(left, a.y), ImVec2(right, a.y + 12), ImGui::GetColorU32(ImGuiCol_PlotHistogram));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(vui_ui_text(job && job->close_when_done
                                         ? "Closing when preparation finishes."
                                         : "Checking and preparing your selected content. Please wait."));
  ImGui::PopTextWrapPos();
  ImGui::End();
  if (t) ImGui::PopStyleColor();
}
