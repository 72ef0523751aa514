"""Lines of sight in the written levels: which enemies the player cannot see from his start.

    python3 tools/levelgen/sight.py

Every prop's solid volumes (from its prefab) are boxes turned about Y; a ray from the player's
eye to an enemy's head and one to his chest are tested against them. An enemy is reported when
both are blocked."""
import glob
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import jsonfmt  # noqa: E402

CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))
_cache = {}


def prefab(path):
    if path not in _cache:
        _cache[path] = jsonfmt.read(os.path.join(CONTENT, path))[1]["prefab"]
    return _cache[path]


def rot_y(v, yaw):
    a = math.radians(yaw)
    x, y, z = v
    return (x * math.cos(a) + z * math.sin(a), y, -x * math.sin(a) + z * math.cos(a))


def boxes(o, pos=(0, 0, 0), yaw=0.0, scale=(1, 1, 1), skip_enemies=True):
    """(centre, half size, yaw) of every solid box volume under `o`, in world terms."""
    out = []
    if "prefab" in o:
        p = prefab(o["prefab"])
        if skip_enemies and p.get("tag") in ("Enemy", "Civilian"):
            return out
        merged = dict(p)
        for k in ("position", "rotation", "scale"):
            if k in o:
                merged[k] = o[k]
        merged["children"] = p.get("children", []) + o.get("children", [])
        merged["components"] = p.get("components", []) + o.get("components", [])
        o = merged
    lp = o.get("position", [0, 0, 0])
    ly = o.get("rotation", [0, 0, 0])[1]
    ls = o.get("scale", [1, 1, 1])
    sp = [lp[i] * scale[i] for i in range(3)]
    wp = tuple(pos[i] + rot_y(sp, yaw)[i] for i in range(3))
    wyaw = yaw + ly
    ws = tuple(scale[i] * ls[i] for i in range(3))
    if any(c.get("type") == "Body" for c in o.get("components", [])):
        pass
    for c in o.get("components", []):
        if c.get("type") == "BoxVolume" and not c.get("isTrigger"):
            ctr = c.get("center", [0, 0, 0])
            size = c.get("size", [1, 1, 1])
            cc = [ctr[i] * ws[i] for i in range(3)]
            wc = tuple(wp[i] + rot_y(cc, wyaw)[i] for i in range(3))
            out.append((wc, tuple(abs(size[i] * ws[i]) / 2 for i in range(3)), wyaw))
    for ch in o.get("children", []):
        out += boxes(ch, wp, wyaw, ws, skip_enemies)
    return out


def hits(a, b, box):
    (cx, cy, cz), (hx, hy, hz), yaw = box
    # Into the box's frame.
    pa = rot_y((a[0] - cx, a[1] - cy, a[2] - cz), -yaw)
    pb = rot_y((b[0] - cx, b[1] - cy, b[2] - cz), -yaw)
    t0, t1 = 0.0, 1.0
    for i, h in enumerate((hx, hy, hz)):
        d = pb[i] - pa[i]
        if abs(d) < 1e-9:
            if abs(pa[i]) > h:
                return False
            continue
        u0, u1 = (-h - pa[i]) / d, (h - pa[i]) / d
        if u0 > u1:
            u0, u1 = u1, u0
        t0, t1 = max(t0, u0), min(t1, u1)
        if t0 > t1:
            return False
    return t1 > 0.02 and t0 < 0.98


def check(level_file, eye):
    root = prefab(os.path.relpath(level_file, CONTENT))
    solid = boxes(root)
    blocked = []
    for c in root["children"]:
        if not c["name"].startswith("Enemy"):
            continue
        x, y, z = c["position"]
        seen = any(not any(hits(eye, (x, y + h, z), b) for b in solid) for h in (1.72, 1.27))
        if not seen:
            blocked.append((c["name"], c["prefab"].split("/")[-1].split(".")[0], [round(v, 1) for v in (x, y, z)],
                            round(math.hypot(x - eye[0], z - eye[2]), 1)))
    return blocked


if __name__ == "__main__":
    total = 0
    for f in sorted(glob.glob(os.path.join(CONTENT, "prefabs", "levels", "*.prefab.json"))):
        eye = (0, 8 + 1.0 + 1.6, 0) if "still_" in f else (0, 1.0 + 1.6, 0)
        b = check(f, eye)
        total += len(b)
        for name, kind, pos, d in b:
            print("%-24s %-7s %-14s at %s, %s m: hidden from the start" % (os.path.basename(f), name, kind, pos, d))
    print("%d enemies hidden from the start" % total)
