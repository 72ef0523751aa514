#include "platform/desktop/ui_batching.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

namespace longshot {

namespace {

struct Piece {
    ImDrawCmd cmd;
    ImVec4 box;  // screen box of its triangles, inside its clip rectangle
    int depth = 0;
    int group = 0;  // the first piece of its depth with the same texture and clip
};

bool sameState(const ImDrawCmd& a, const ImDrawCmd& b) {
    return a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset && a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y &&
           a.ClipRect.z == b.ClipRect.z && a.ClipRect.w == b.ClipRect.w;
}

bool overlap(const ImVec4& a, const ImVec4& b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }

}  // namespace

void batchDrawList(ImDrawList& list, int firstCmd, int maxPieces) {
    const int count = list.CmdBuffer.Size - firstCmd;
    if (count < 2 || count > maxPieces) return;
    // Kept from frame to frame: nothing is allocated once they have grown to the interface.
    static std::vector<Piece> pieces;
    static std::vector<ImDrawIdx> indices;
    static ImVector<ImDrawCmd> cmds;
    pieces.clear();
    for (int i = firstCmd; i < list.CmdBuffer.Size; ++i) {
        const ImDrawCmd& c = list.CmdBuffer[i];
        if (c.UserCallback) return;  // a callback pins the order around it
        if (c.ElemCount == 0) continue;
        Piece p{c, {1e30f, 1e30f, -1e30f, -1e30f}};
        for (unsigned k = c.IdxOffset; k < c.IdxOffset + c.ElemCount; ++k) {
            const ImVec2 v = list.VtxBuffer[static_cast<int>(c.VtxOffset + list.IdxBuffer[static_cast<int>(k)])].pos;
            p.box = {std::min(p.box.x, v.x), std::min(p.box.y, v.y), std::max(p.box.z, v.x), std::max(p.box.w, v.y)};
        }
        p.box = {std::max(p.box.x, c.ClipRect.x), std::max(p.box.y, c.ClipRect.y), std::min(p.box.z, c.ClipRect.z), std::min(p.box.w, c.ClipRect.w)};
        pieces.push_back(p);
    }
    if (pieces.size() < 2) return;
    // A piece goes one step deeper than every earlier piece it overlaps with another state, and
    // no shallower than those with its own: pieces of one depth and different states never
    // overlap, so they may be drawn in any order, and within a state the order is kept.
    for (std::size_t b = 0; b < pieces.size(); ++b) {
        int depth = 0;
        for (std::size_t a = 0; a < b; ++a)
            if (overlap(pieces[a].box, pieces[b].box)) depth = std::max(depth, pieces[a].depth + (sameState(pieces[a].cmd, pieces[b].cmd) ? 0 : 1));
        pieces[b].depth = depth;
        pieces[b].group = static_cast<int>(b);
        for (std::size_t a = 0; a < b; ++a)
            if (pieces[a].depth == depth && sameState(pieces[a].cmd, pieces[b].cmd)) {
                pieces[b].group = pieces[a].group;
                break;
            }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.depth != b.depth ? a.depth < b.depth : a.group < b.group; });

    // The indices in the new order; one command per run of one state.
    const unsigned start = list.CmdBuffer[firstCmd].IdxOffset;
    indices.clear();
    cmds.resize(0);
    for (int i = 0; i < firstCmd; ++i) cmds.push_back(list.CmdBuffer[i]);
    for (const Piece& p : pieces) {
        const unsigned at = start + static_cast<unsigned>(indices.size());
        indices.insert(indices.end(), list.IdxBuffer.Data + p.cmd.IdxOffset, list.IdxBuffer.Data + p.cmd.IdxOffset + p.cmd.ElemCount);
        if (cmds.Size > firstCmd && sameState(cmds.back(), p.cmd)) {
            cmds.back().ElemCount += p.cmd.ElemCount;
        } else {
            ImDrawCmd c = p.cmd;
            c.IdxOffset = at;
            cmds.push_back(c);
        }
    }
    std::copy(indices.begin(), indices.end(), list.IdxBuffer.Data + start);
    list.IdxBuffer.resize(static_cast<int>(start + indices.size()));
    list.CmdBuffer.swap(cmds);
}

}  // namespace longshot
