/*
 * Draws an ImGui window that shows a running engine's state and edits it in place. Each call to
 * draw() rebuilds the window from live data; a click in the scene tree sets selected_, and that
 * object's components are then walked through their registered type information, with drawValue()
 * choosing a widget by the field's kind. What has to last between calls, such as the selection,
 * the text being edited and the last status message, is kept in the Inspector's members. Calls
 * belong between ImGui's start of a frame and its rendering.
 */
#include "platform/desktop/inspector.h"

#include <cxxabi.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/desktop/gl_renderer.h"
#include "platform/render/render_world.h"
#include "platform/runtime/value_io.h"

#include <fmt/format.h>

namespace longshot {

namespace {

// A text field bound to a std::string, growing as the player types.
bool inputString(const char* label, std::string& s, ImGuiInputTextFlags flags = 0) {
    flags |= ImGuiInputTextFlags_CallbackResize;
    // The size passed includes the terminator. The lambda captures nothing, because ImGui takes a
    // plain function pointer; the string reaches it as the user data given last.
    return ImGui::InputText(
        label, s.data(), s.capacity() + 1, flags,
        [](ImGuiInputTextCallbackData* d) {
            if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
                auto* str = static_cast<std::string*>(d->UserData);
                str->resize(static_cast<std::size_t>(d->BufTextLen));
                // Resizing may move the characters, so ImGui is told the new address before it
                // writes the text there.
                d->Buf = str->data();
            }
            return 0;
        },
        &s);
}

// Prefers the registered name. An unregistered component shows its demangled C++ type name, or the
// mangled one when demangling fails. Since components are polymorphic, typeid gives the actual
// derived type.
std::string typeNameOf(const Component& c) {
    if (const TypeInfo* t = Registry::instance().find(std::type_index(typeid(c)))) return t->name;
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && d ? d.get() : typeid(c).name();
}

}  // namespace

// Demangles the annotation's actual type and keeps what follows the last "::", so that
// `a::b::Name` shows as `Name`.
std::string annotationName(const Annotation& a) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(typeid(a).name(), nullptr, nullptr, &status), std::free);
    std::string n = status == 0 && d ? d.get() : typeid(a).name();
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return n;
}

void Inspector::draw(Engine& engine, const FrameStats& stats) {
    // Sampled before the window is known to be open, so the graph has no gap after the window was
    // collapsed. It holds the last 240 calls.
    frameMs_.push_back(static_cast<float>(stats.lastFrameMs));
    while (frameMs_.size() > 240) frameMs_.pop_front();

    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(460, 640), ImGuiCond_FirstUseEver);
    // Begin() returns false for a collapsed window, and ImGui still wants the matching End().
    if (!ImGui::Begin("Inspector (F1)")) {
        ImGui::End();
        return;
    }
    if (ImGui::CollapsingHeader("Time", ImGuiTreeNodeFlags_DefaultOpen)) {
        Clock& clock = engine.clock();
        ImGui::SliderFloat("time scale", &clock.timeScale, 0.0f, 4.0f, "%.2f");
        ImGui::SameLine();
        if (ImGui::SmallButton("1")) clock.timeScale = 1;
        ImGui::Text("frame %llu  time %.2f s  real %.2f s", static_cast<unsigned long long>(clock.frameCount()), clock.time(),
                    clock.realTime());
        // PlotLines reads contiguous floats through a pointer, so the samples are copied out of
        // the queue.
        std::vector<float> ms(frameMs_.begin(), frameMs_.end());
        float worst = 0, sum = 0;
        for (float m : ms) worst = std::max(worst, m), sum += m;
        const std::string overlay = fmt::format("last {:.2f} ms  mean {:.2f}  worst {:.2f}", stats.lastFrameMs,
                                                ms.empty() ? 0.0f : sum / static_cast<float>(ms.size()), worst);
        // The top of the scale is at least 33.3 ms, so ordinary frames are drawn to a steady
        // scale; a worst frame of 50 ms raises it to 50.
        ImGui::PlotLines("##frames", ms.data(), static_cast<int>(ms.size()), 0, overlay.c_str(), 0, std::max(33.3f, worst),
                         ImVec2(-1, 60));
        ImGui::Text("render %.2f ms, delayed calls %zu, sequences %zu", stats.lastRenderMs, engine.pendingCallCount(),
                    engine.runningSequenceCount());
    }
    if (ImGui::CollapsingHeader("Rendering")) {
        RenderWorld& world = RenderWorld::of(engine);
        int level = world.qualityLevel();
        const auto names = QualitySettings::names();
        if (ImGui::BeginCombo("quality", names[static_cast<std::size_t>(level)].c_str())) {
            for (int i = 0; i < static_cast<int>(names.size()); ++i)
                if (ImGui::Selectable(names[static_cast<std::size_t>(i)].c_str(), i == level)) {
                    // A level already pinned is changed through the pin, any other through the
                    // ordinary setter.
                    if (world.qualityPinned()) world.pinQualityLevel(i);
                    else world.setQualityLevel(i);
                }
            ImGui::EndCombo();
        }
        if (world.qualityPinned()) ImGui::TextDisabled("pinned by the settings file");
        // These counts belong to the GL back end; with another one, or none, the cast gives null
        // and the lines are left out.
        if (auto* gl = dynamic_cast<GlRenderer*>(world.backEnd())) {
            const GlRenderer::Counts& c = gl->counts();
            ImGui::Text("%d draws, %d triangles, %d meshes (%d culled, %d simplified)", c.drawCalls, c.triangles, c.meshes, c.culled, c.simplified);
            ImGui::Text("shadows: %s, %d casters in %d draws", c.shadows ? "on" : "off", c.shadowCasters, c.shadowDrawCalls);
            ImGui::Text("%d particles, %d lines, %d cameras%s", c.particles, c.lines, c.cameras, gl->softwareRasteriser() ? ", software GL" : "");
            ImGui::Text("3D view %d x %d", c.viewWidth, c.viewHeight);
        }
    }
    if (ImGui::CollapsingHeader("Scene", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::BeginChild("tree", ImVec2(0, 200), true);
        for (Scene* s : engine.scenes()) {
            // The scene's address is the node's ID, so two scenes with the same name open and
            // close separately.
            if (ImGui::TreeNodeEx(s, ImGuiTreeNodeFlags_DefaultOpen, "%s (%d)", s->name().c_str(), s->buildIndex())) {
                for (std::size_t i = 0; i < s->roots().size(); ++i) drawTree(*s->roots()[i]);
                ImGui::TreePop();
            }
        }
        // EndChild() is due whatever BeginChild() returned, which is why that result is not
        // tested.
        ImGui::EndChild();
    }
    // Read after the tree has been drawn, so an object clicked there appears here in the same
    // frame.
    if (SceneObject* o = selected_.get()) {
        if (ImGui::CollapsingHeader("Selected", ImGuiTreeNodeFlags_DefaultOpen)) drawObject(engine, *o);
    }
    if (ImGui::CollapsingHeader("Preferences")) drawPrefs(engine);
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
    ImGui::End();
}

// Draws one object's row and, while its node is open, its children by recursion. The object's
// address on the ID stack lets each row use the same labels, "##active" and "node", without
// clashing.
void Inspector::drawTree(SceneObject& o) {
    ImGui::PushID(&o);
    bool active = o.activeSelf();
    // The box edits the object's own flag, while the greyed text below follows
    // activeInHierarchy(), so a ticked row can still be grey.
    if (ImGui::Checkbox("##active", &active)) o.setActive(active);
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (o.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.get() == &o) flags |= ImGuiTreeNodeFlags_Selected;
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    const bool open = ImGui::TreeNodeEx("node", flags, "%s", o.name.c_str());
    // The pop repeats the push's condition, so nothing in between may change the active state, or
    // ImGui's colour stack loses its balance.
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow only opens or closes the node; elsewhere on the row it selects. Both
    // tests refer to the last item drawn, so they have to follow the tree node directly.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_.reset(&o);
    if (open) {
        // Children can be added or removed by an edit in this very walk.
        for (std::size_t i = 0; i < o.children().size(); ++i) drawTree(*o.children()[i]);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void Inspector::drawObject(Engine&, SceneObject& o) {
    ImGui::Text("%s", o.path().c_str());
    ImGui::Text("tag %s  layer %d%s", o.tag.c_str(), o.layer, o.persistent ? "  persistent" : "");
    Transform& t = o.transform();
    // The widgets edit copies, and only a value that was dragged goes back through its setter.
    Vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
    if (ImGui::DragFloat3("position", &p.x, 0.05f)) t.setLocalPosition(p);
    if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) t.setLocalEulerAngles(e);
    if (ImGui::DragFloat3("scale", &s.x, 0.01f)) t.setLocalScale(s);
    for (std::size_t i = 0; i < o.components().size(); ++i) drawComponent(*o.components()[i], static_cast<int>(i));
}

// Shows one component: the enabled box if it is a Behaviour, then the annotations, fields and
// operations of its registered type. The hooks are optional and can add a header text, leave
// fields out and sort them into groups.
void Inspector::drawComponent(Component& c, int index) {
    // The index keeps the widgets of two components of the same type apart.
    ImGui::PushID(index);
    const TypeInfo* type = Registry::instance().find(std::type_index(typeid(c)));
    const std::string name = typeNameOf(c);
    const bool open = ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    if (open) {
        if (auto* b = dynamic_cast<Behaviour*>(&c)) {
            bool en = b->enabled();
            if (ImGui::Checkbox("enabled", &en)) b->setEnabled(en);
        }
        if (!type) {
            ImGui::TextDisabled("not registered: no fields to show");
        } else {
            if (hooks_.classHeader) {
                const std::string h = hooks_.classHeader(*type);
                if (!h.empty()) ImGui::TextWrapped("%s", h.c_str());
            }
            // Goes from the component's own type up through its bases, so inherited annotations
            // come after its own.
            for (const TypeInfo* t = type; t; t = t->base())
                for (auto& a : t->annotations) ImGui::TextDisabled("[%s]", annotationName(*a).c_str());
            // Fields in groups: the main list first, then each toolbar group under its own node.
            std::map<std::string, std::vector<const FieldInfo*>> groups;
            for (const FieldInfo* f : type->allFields()) {
                if (f->hidden) continue;
                if (hooks_.fieldShown && !hooks_.fieldShown(*type, *f)) continue;
                groups[hooks_.fieldGroup ? hooks_.fieldGroup(*type, *f) : ""].push_back(f);
            }
            // The map orders groups by name, and the one without a name sorts first. That one has
            // no tree node, so it skips TreePop() as well.
            for (auto& [group, fields] : groups) {
                const bool shown = group.empty() || ImGui::TreeNode(group.c_str());
                if (!shown) continue;
                for (const FieldInfo* f : fields) {
                    std::string label = f->name;
                    for (auto& a : f->annotations) label += " [" + annotationName(*a) + "]";
                    // The widget edits through the address that get() returns. The last argument
                    // is the ID, and also the name that status messages give the field.
                    drawValue(label, *f->type, f->get(fieldOwner(c)), name + "." + f->name);
                }
                if (!group.empty()) ImGui::TreePop();
            }
            const auto ops = type->allOps();
            if (!ops.empty() && ImGui::TreeNode("operations")) {
                // One argument text, kept in opArg_, serves the operations of every component
                // shown.
                inputString("argument (JSON)", opArg_);
                for (const OpInfo* op : ops) {
                    const std::string label = op->arg ? op->name + "(" + op->arg->name() + ")" : op->name + "()";
                    if (ImGui::Button(label.c_str())) {
                        Arg arg;
                        bool ok = true;
                        if (op->arg) {
                            std::string error;
                            // An empty box is read as JSON null, which leaves it to argFromJson()
                            // whether that will do for the operation's argument type.
                            const json::ParseResult v = json::parse(opArg_.empty() ? "null" : opArg_);
                            if (!v) {
                                error = v.error ? v.error->message : "not JSON";
                                ok = false;
                            } else {
                                // Object paths in the argument are looked up in the component's
                                // own engine, and give null when it has none.
                                auto a = argFromJson(op->arg, *v.value, RefResolver([&](std::string_view path) {
                                    Engine* e = c.object().engine();
                                    return e ? e->findObject(path) : nullptr;
                                }), error);
                                if (a) arg = *a;
                                else ok = false;
                            }
                            if (!ok) status_ = op->name + ": " + error;
                        }
                        // An operation without an argument gets here with a default Arg; one whose
                        // text failed to parse or convert is not called.
                        if (ok) {
                            // An exception derived from std::exception ends as a status message.
                            // Let out of here, it would skip the TreePop() and PopID() calls still
                            // due.
                            try {
                                op->call(c, arg);
                                status_ = "called " + name + "." + op->name;
                            } catch (const std::exception& ex) {
                                status_ = name + "." + op->name + " failed: " + ex.what();
                            }
                        }
                    }
                }
                ImGui::TreePop();
            }
        }
    }
    ImGui::PopID();
}

// Draws the widget for one value and returns whether this call changed it. The casts are
// unchecked, so `addr` must point to an object of the very type that `type.kind` stands for.
bool Inspector::drawValue(const std::string& label, const TypeDesc& type, void* addr, const std::string& id) {
    ImGui::PushID(id.c_str());
    bool changed = false;
    switch (type.kind) {
        case FieldKind::Bool: changed = ImGui::Checkbox(label.c_str(), static_cast<bool*>(addr)); break;
        case FieldKind::Int: changed = ImGui::DragInt(label.c_str(), static_cast<int*>(addr)); break;
        case FieldKind::Float: changed = ImGui::DragFloat(label.c_str(), static_cast<float*>(addr), 0.01f); break;
        case FieldKind::Double: changed = ImGui::InputDouble(label.c_str(), static_cast<double*>(addr)); break;
        case FieldKind::String: changed = inputString(label.c_str(), *static_cast<std::string*>(addr)); break;
        // The vector and colour widgets get a pointer to the first component and reach the others
        // by offset, so these must be adjacent floats.
        case FieldKind::Vec2: changed = ImGui::DragFloat2(label.c_str(), &static_cast<Vec2*>(addr)->x, 0.01f); break;
        case FieldKind::Vec3: changed = ImGui::DragFloat3(label.c_str(), &static_cast<Vec3*>(addr)->x, 0.01f); break;
        case FieldKind::Vec4: changed = ImGui::DragFloat4(label.c_str(), &static_cast<Vec4*>(addr)->x, 0.01f); break;
        case FieldKind::Color: changed = ImGui::ColorEdit4(label.c_str(), &static_cast<Color*>(addr)->r); break;
        case FieldKind::Enum: {
            const EnumInfo* info = type.enumInfo();
            const std::int64_t v = type.enumGet(addr);
            const std::string* current = info ? info->nameOf(v) : nullptr;
            // A value without a name shows as its number; that temporary string lives until
            // BeginCombo() has returned. With no enum information nothing is drawn.
            if (info && ImGui::BeginCombo(label.c_str(), current ? current->c_str() : std::to_string(v).c_str())) {
                for (auto& [n, value] : info->values)
                    if (ImGui::Selectable(n.c_str(), value == v)) type.enumSet(addr, value), changed = true;
                ImGui::EndCombo();
            }
            break;
        }
        default: {
            // Everything else (lists, references, records, event lists, masks, quaternions) as
            // its scene-file JSON, edited as text and read back through the same reader.
            const std::string text = json::dump(toJson(type, addr));
            // Only one id is held, so one JSON value at a time is open for editing; pressing
            // "edit" on another replaces the unfinished text.
            const bool editing = editingId_ == id;
            ImGui::TextUnformatted(label.c_str());
            ImGui::SameLine();
            ImGui::TextDisabled("(%s)", type.name().c_str());
            if (!editing) {
                ImGui::TextWrapped("%s", text.c_str());
                // The text is copied once, on the click. While editing, the buffer is shown
                // instead of the live value, so typing survives from frame to frame.
                if (ImGui::SmallButton("edit")) editingId_ = id, editBuffer_ = text;
            } else {
                inputString("##json", editBuffer_);
                if (ImGui::SmallButton("apply")) {
                    const json::ParseResult v = json::parse(editBuffer_);
                    if (!v) {
                        status_ = id + ": " + (v.error ? v.error->message : "not JSON");
                    } else {
                        // An empty result means success. No engine is passed to this method, so
                        // object paths are looked up in the current one.
                        const std::string err = fromJson(type, addr, *v.value, [](std::string_view path) {
                            Engine* e = Engine::current();
                            return e ? e->findObject(path) : nullptr;
                        });
                        status_ = err.empty() ? "set " + id : id + ": " + err;
                        // After an error the editor stays open with its text, ready to be
                        // corrected and applied again.
                        if (err.empty()) editingId_.clear(), changed = true;
                    }
                }
                ImGui::SameLine();
                if (ImGui::SmallButton("cancel")) editingId_.clear();
            }
        }
    }
    ImGui::PopID();
    return changed;
}

// Lists the stored preferences, each with an editor for its type and a delete button, then offers
// a row that adds or overwrites a key.
void Inspector::drawPrefs(Engine& engine) {
    PrefsStore& prefs = engine.prefs();
    for (const std::string& key : prefs.keys()) {
        ImGui::PushID(key.c_str());
        auto v = prefs.get(key);
        if (!v) {
            // The ID pushed for this key has to come off on this early way out too.
            ImGui::PopID();
            continue;
        }
        // The widgets work on the fetched value `v`, and the store changes only through the
        // setters. Typed text is stored on Enter, not at each keystroke.
        if (auto* i = std::get_if<int>(&*v)) {
            if (ImGui::InputInt(key.c_str(), i, 1, 10, ImGuiInputTextFlags_EnterReturnsTrue)) prefs.setInt(key, *i);
        } else if (auto* f = std::get_if<float>(&*v)) {
            if (ImGui::InputFloat(key.c_str(), f, 0, 0, "%.3f", ImGuiInputTextFlags_EnterReturnsTrue)) prefs.setFloat(key, *f);
        } else if (auto* s = std::get_if<std::string>(&*v)) {
            if (inputString(key.c_str(), *s, ImGuiInputTextFlags_EnterReturnsTrue)) prefs.setString(key, *s);
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) prefs.deleteKey(key);
        ImGui::PopID();
    }
    inputString("new key", newPrefKey_);
    inputString("value (5, 2.5 or text)", newPrefValue_);
    if (ImGui::Button("set") && !newPrefKey_.empty()) {
        char* end = nullptr;
        // Tries a whole number, then a decimal, then plain text. For "5" strtol stops at the
        // terminator, and an int is stored; for "2.5" it stops at the point, and strtof reads the
        // whole; for "abc" both stop at once, and the text is stored.
        const long i = std::strtol(newPrefValue_.c_str(), &end, 10);
        // Parsing an empty text also leaves `end` at the terminator, so without the first test it
        // would be stored as the int 0 and not as text.
        if (!newPrefValue_.empty() && end && *end == '\0') {
            prefs.setInt(newPrefKey_, static_cast<int>(i));
        } else {
            const float f = std::strtof(newPrefValue_.c_str(), &end);
            if (!newPrefValue_.empty() && end && *end == '\0') prefs.setFloat(newPrefKey_, f);
            else prefs.setString(newPrefKey_, newPrefValue_);
        }
    }
    ImGui::SameLine();
    // This only marks the popup as open; BeginPopup() below draws it, now and in later frames.
    // Both calls need the same ID stack for the name to match.
    if (ImGui::Button("delete all")) ImGui::OpenPopup("confirm");
    if (ImGui::BeginPopup("confirm")) {
        if (ImGui::Button("really delete every key")) prefs.deleteAll(), ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// Writes the last frame time, the mean of up to 60 recent ones and the rate that mean gives in the
// top right corner, on ImGui's foreground list and so over the windows. The history is static and
// each call adds a sample, so it should be called once a frame.
void drawFrameCounter(const FrameStats& stats) {
    static double history[60] = {};
    static int at = 0;
    // A ring: `at` counts calls, and its remainder picks the slot, so the 61st call overwrites
    // slot 0.
    history[at++ % 60] = stats.lastFrameMs;
    double sum = 0;
    // Until the ring is full, only the slots written so far count: after 10 calls the mean is over
    // 10.
    const int n = std::min(at, 60);
    for (int i = 0; i < n; ++i) sum += history[i];
    const double mean = n ? sum / n : 0;
    // The rate comes from the mean, not the last frame, so it is steadier: a mean of 20 ms reads
    // 50 fps. A mean of zero gives 0 and avoids the division.
    const std::string text = fmt::format("{:.1f} ms  (mean {:.1f}, {:.0f} fps)", stats.lastFrameMs, mean, mean > 0 ? 1000.0 / mean : 0.0);
    ImDrawList* d = ImGui::GetForegroundDrawList();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    // Placed from the right edge by the text's width: on a display 1280 wide, a text of 200 starts
    // at 1068, and its box runs from 1062 to 1274.
    const ImVec2 at2(ImGui::GetIO().DisplaySize.x - size.x - 12, 8);
    d->AddRectFilled(ImVec2(at2.x - 6, at2.y - 3), ImVec2(at2.x + size.x + 6, at2.y + size.y + 3), IM_COL32(0, 0, 0, 140), 4);
    d->AddText(at2, IM_COL32(255, 255, 255, 230), text.c_str());
}

// A negative value leaves the quality level as it is; zero and above are pinned.
void applyQualitySetting(Engine& engine, int quality) {
    if (quality >= 0) RenderWorld::of(engine).pinQualityLevel(quality);
}

}  // namespace longshot
