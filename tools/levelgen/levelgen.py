#!/usr/bin/env python3
"""Writes the 42 level prefabs (content/prefabs/levels/), the set pieces they are built from
(content/prefabs/env/), the level list (docs/levels.md) and each level's instance in its mission
scene, from the tables below.

    python3 tools/levelgen/levelgen.py

A level prefab is the level's whole content root: its kill counter and statistics (`Mission`),
its waves, its enemies (`Enemy1`...), the set pieces and cover they stand among, and its scripted
extras (patrol routes, a security camera, an intro camera flight, civilians). The scene keeps
what the levels share (managers, player, canvas, sun, ground) and instances each prefab under the
level's content root name, pointing the counter at the scene's texts and completion call.
"""
import json
import math
import re
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import jsonfmt  # noqa: E402
import sight  # noqa: E402
from kit import PIECES, POPUPS, face, obj, place, prop, transform  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CONTENT = os.path.join(ROOT, "content")

# The enemy kinds' aim and damage in the first level of a mode and in its last; the levels in
# between are interpolated, so each mode gets harder as it goes.
BRAIN = {
    "rifleman": ({"damage": 0.8, "accuracy": 0.25, "reactionTime": 1.6}, {"damage": 1.0, "accuracy": 0.3, "reactionTime": 0.9}),
    "sniper": ({"damage": 2.5, "accuracy": 0.3, "reactionTime": 2.4}, {"damage": 3.0, "accuracy": 0.35, "reactionTime": 1.5}),
    "heavy": ({"damage": 1.0, "accuracy": 0.25, "reactionTime": 1.8}, {"damage": 1.2, "accuracy": 0.28, "reactionTime": 1.1}),
    "officer": ({"damage": 1.0, "accuracy": 0.3, "reactionTime": 1.4}, {"damage": 1.2, "accuracy": 0.33, "reactionTime": 0.8}),
    "zombie_walker": ({"damage": 5.0, "accuracy": 1.0, "reactionTime": 0.8}, {"damage": 8.0, "accuracy": 1.0, "reactionTime": 0.5}),
    "zombie_runner": ({"damage": 3.0, "accuracy": 1.0, "reactionTime": 0.5}, {"damage": 6.0, "accuracy": 1.0, "reactionTime": 0.3}),
}


# The zombie kinds' own pace (navigation speed, walk, run), from their prefabs.
PACE = {"zombie_walker": (1.2, 0.8, 1.6), "zombie_runner": (4.6, 2.2, 4.6)}


def brain(kind, t):
    a, b = BRAIN[kind]
    return {k: round(a[k] + (b[k] - a[k]) * t, 2) for k in a}


def enemy(name, kind, pos, t, wave=None, active=True, look_at=(0.0, 0.0)):
    x, y, z = pos
    death = [{"target": "/Mission", "component": "EnemyCountManager", "op": "EnemyGotKillHandler"}]
    if wave:
        death.append({"target": "/" + wave, "component": "WaveController", "op": "GotKillHandler"})
    overrides = [{"object": "/", "component": "EnemyHealth", "fields": {"onDeath": death}},
                 {"object": "/", "component": "EnemyBrain", "fields": brain(kind, t)}]
    if kind in PACE:
        # The dead grow faster level by level: 90 % of their kind's pace in the first, 125 % in the last.
        k = 0.9 + 0.35 * t
        nav, walk, run = PACE[kind]
        overrides.append({"object": "/", "component": "NavAgent", "fields": {"speed": round(nav * k, 2)}})
        overrides.append({"object": "/", "component": "EnemyAgent", "fields": {"walkSpeed": round(walk * k, 2),
                                                                            "runSpeed": round(run * k, 2)}})
    return obj(name, prefab="prefabs/%s.prefab.json" % kind, position=[x, y, z], rotation=[0, face(x, z, *look_at), 0],
               active=None if active else False, overrides=overrides)


# ---- the levels -------------------------------------------------------------------------------------
# Sites: (set piece, x, z, yaw). Enemies: (kind, where), where is (site index, post index) or an
# explicit (x, y, z). Extras: "patrol" [(enemy number, [(x, z)...])], "camera" (x, z, yaw),
# "intro" (flight legs), "cover" [(x, z, yaw)] sets of low cover for the player.

R, S, H, O = "rifleman", "sniper", "heavy", "officer"

STORY = {
    1: dict(title="Border Post", kind="checkpoint", sites=[("checkpoint", 0, 22, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (R, (0, 4)), (R, (0, 3))], cover=[(0, 4, 0)],
            objective="Clear the border post: take out its 4 guards behind the barriers."),
    2: dict(title="Snow Camp", kind="forest camp", sites=[("forest_camp", 0, 24, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (R, (0, 2)), (R, (0, 4)), (S, (0, 5))], cover=[(-2, 5, 0)],
            objective="Strike the supply camp in the snow: eliminate its 5 soldiers, the sniper by the cabin too."),
    3: dict(title="Dust Road", kind="desert compound", sites=[("compound", 0, 26, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 2)), (H, (0, 6)), (R, (0, 4)), (R, (0, 5))], cover=[(1, 5, 0)],
            gate=dict(at=(2, 21), open_to=(5.9, 21.7), zone=(2, 15, 10, 6)),
            objective="Take the compound on the dust road: 6 soldiers, a sniper in the watch tower. "
                      "Its gate slides open when you come up the road."),
    4: dict(title="Lumber Yard", kind="forest camp", sites=[("forest_camp", 2, 22, 10)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (R, (0, 3)), (R, (0, 4)), (R, (0, 6)), (S, (0, 5)), (O, (0, 2))],
            patrol=[(5, [(-8, 16), (8, 16), (10, 26), (-6, 26)])], cover=[(0, 5, 0)],
            checkpoints=[("The fence", (-3, 12)), ("The campfire", (2, 20)), ("The cabin", (-6, 28))],
            objective="Fight through the lumber camp: follow the markers past the fence to the cabin, and take out "
                      "its 7 hostiles, one on patrol round the tents, their officer by the fire."),
    5: dict(title="Checkpoint Delta", kind="checkpoint", sites=[("checkpoint", 0, 20, 0), ("compound", -20, 44, -24)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 2)), (R, (0, 3)), (H, (0, 4)), (R, (1, 0)), (S, (1, 2)), (R, (-13.0, 0, 34.5))],
            cover=[(0, 4, 0)], intro=([4, 8, -2], [-6, 12, 12], [-10, 13, 22]),
            objective="Break checkpoint Delta and the compound behind it: 8 soldiers, two of them in watch towers."),
    6: dict(title="Frozen Depot", kind="harbour / industrial", sites=[("harbour", 0, 24, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (R, (0, 2)), (R, (0, 3)), (S, (0, 4)), (H, (0, 6)), (R, (-1.5, 0, 27.5)), (S, (0, 5)), (O, (2.5, 0, 29.0))],
            cover=[(0, 5, 0), (-6, 9, 20)],
            objective="Storm the frozen harbour depot and eliminate all 9 defenders, the sniper on the pier too."),
    7: dict(title="Old Quarter", kind="city block", sites=[("street_block", 0, 0, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (R, (0, 2)), (H, (0, 3)), (R, (0, 4)), (S, (0, 5)), (R, (0, 6)), (H, (0, 7)), (S, (0, 9)), (R, (0, 8))],
            camera=(-4.6, 11, 80), cover=[(0, 3, 0)],
            objective="Clear the 10 gunmen of the old quarter from the street's mouth. A security camera on the left "
                      "watches the street from 6 m ahead: stay behind your cover, or its alarm ends the mission."),
    8: dict(title="Quarry", kind="desert compound", sites=[("compound", -4, 24, -9), ("checkpoint", 22, 40, 29)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 2)), (H, (0, 3)), (R, (0, 4)), (R, (0, 5)), (R, (1, 0)), (S, (1, 2)),
                     (H, (1, 1)), (R, (1, 3)), (S, (0, 7))], cover=[(0, 5, 0), (8, 9, -15)],
            objective="The quarry road is their last stronghold outside town: 11 soldiers dug in at the compound and the checkpoint."),
    9: dict(title="Mountain Pass", kind="forest camp", sites=[("forest_camp", 0, 24, 0), ("checkpoint", -18, 46, -21)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (R, (0, 2)), (S, (0, 5)), (H, (0, 3)), (R, (0, 4)), (R, (1, 0)), (R, (1, 1)),
                     (S, (1, 2)), (H, (1, 3)), (S, (0, 9)), (O, (0, 7))],
            patrol=[(2, [(-4, 18), (6, 18), (6, 30), (-4, 30)])], cover=[(0, 5, 0)],
            checkpoints=[("The campfire", (2, 20)), ("The cabin", (-5, 29)), ("The road block", (-13, 38))],
            objective="Take the mountain pass: the commander's 12 guards hold the camp and the road block above it. "
                      "Follow the markers through the camp to the road block."),
    10: dict(title="Headquarters", kind="city block", sites=[("street_block", 0, 0, 0)],
             enemies=[(R, (0, 0)), (R, (0, 1)), (H, (0, 2)), (R, (0, 3)), (S, (0, 4)), (R, (0, 5)), (H, (0, 6)), (R, (0, 7)),
                      (S, (0, 8)), (H, (0, 9)), (R, (-2.5, 0, 27.5)), (R, (2.2, 0, 21.0)), (O, (0.0, 0, 36.5))],
             patrol=[(13, [(-3, 36.5), (3, 36.5)])], cover=[(0, 3, 0)], intro=([0, 6, 2], [4, 7, 18], [0, 6, 30]),
             objective="Final assault on the headquarters street: 13 elite guards, and their commander pacing before the barricade at its end."),
}

CHALLENGES = {
    # The first words of each objective are what the challenge's rule checks.
    0: dict(title="Sharpshooter", sites=[("checkpoint", 0, 16, 0)], enemies=[(R, (0, 0)), (S, (0, 1)), (R, (0, 4)), (S, (0, 3))],
            objective="Kill 3 enemies with headshots"),
    1: dict(title="Long Range", sites=[("harbour", 0, 26, 0)], cover=[(3, 7, 0)],
            enemies=[(R, (0, 0)), (S, (0, 1)), (R, (3.0, 0, 9.0)), (S, (0, 4)), (R, (0, 2))],
            objective="Kill 3 enemies from 15 m or more"),
    2: dict(title="Head Hunter", sites=[("compound", 0, 22, 0)], enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 2)), (R, (0, 3)), (H, (0, 4)), (R, (0, 5))],
            objective="Kill 5 enemies with headshots"),
    3: dict(title="Clean Sweep", sites=[("forest_camp", 0, 20, 0)], enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 5)), (R, (0, 2)), (H, (0, 4)), (R, (0, 6))],
            objective="Clear the area: eliminate the 6 soldiers of the camp"),
    4: dict(title="One Shot", sites=[("street_block", 0, 0, 0)], enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 5)), (R, (0, 2)), (H, (0, 3))],
            objective="Land a headshot: one clean headshot wins"),
    5: dict(title="Storm", sites=[("harbour", 0, 22, 0)], cover=[(0, 5, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 5)), (R, (0, 2)), (H, (0, 3)), (R, (0, 4)), (O, (0, 7))],
            objective="Clear the area: the 7 soldiers holding the harbour yard"),
    6: dict(title="Executioner", sites=[("checkpoint", 0, 18, 0)], cover=[(0, 5, 0)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 2)), (R, (0, 3)), (H, (0, 4)), (R, (0, 5)), (O, (0, 6)), (R, (0, 7))],
            objective="Kill 7 enemies with headshots"),
    7: dict(title="Untouchable", sites=[("compound", 0, 24, 0)], cover=[(0, 5, 0), (-5, 8, 25)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 2)), (R, (0, 3)), (H, (0, 4)), (R, (0, 5))],
            objective="Clear the area losing at most 60 health"),
    8: dict(title="Every Round Counts", sites=[("forest_camp", 0, 20, 0)],
            enemies=[(R, (0, 0)), (S, (0, 1)), (R, (0, 2)), (R, (0, 3)), (H, (0, 4)), (R, (0, 6))],
            objective="Clear the area; every bullet counts: the counter shows the rounds you spend"),
    9: dict(title="Iron Will", sites=[("harbour", 0, 26, 0)], cover=[(0, 5, 0), (6, 10, -20)],
            enemies=[(R, (0, 0)), (R, (0, 1)), (S, (0, 5)), (R, (0, 2)), (H, (0, 3)), (R, (0, 4)), (O, (0, 7)), (H, (0, 6))],
            objective="Clear the area losing at most 80 health"),
}

# Zombie levels (by index): (walkers, runners, objective). The set piece is the scene's.
ZOMBIES = {
    0: (5, 0, "Survive the horde: kill every zombie"),
    1: (6, 0, "Survive the horde: kill all 6 walkers coming out of the fog"),
    2: (5, 2, "Survive the horde: 7 of the dead, runners among them"),
    3: (5, 3, "Survive the horde: 8 zombies, 3 of them runners"),
    4: (5, 4, "Survive the horde: kill the 9 of the camp, the runners first"),
    5: (5, 5, "Survive the horde: 10 zombies, half of them runners"),
    6: (5, 6, "Survive the horde: stop all 11 before they reach you"),
    7: (5, 7, "Survive the horde: the camp is overrun, kill all 12"),
    8: (4, 9, "Survive the horde: 13 of the dead, most of them runners"),
    9: (4, 11, "Survive the horde: the last stand, kill all 15"),
}
ZOMBIE_SITE = {"mission_a": ("street_block_night", 0, 0, 0), "mission_b": ("forest_camp", 0, 24, 0), "mission_c": ("harbour", 0, 26, 0)}

# Still missions: the player on the hill at the scene's vantage point; the targets' site at
# `distance` m on `bearing` degrees; `civilians` walking among them where the objective says.
STILL = {
    1: dict(site="forest_camp", distance=90, bearing=-6, enemies=[R, R, S], civilians=0,
            objective="From the ridge, take out the 3 guards of the farm camp, 85 to 95 m away."),
    2: dict(site="checkpoint", distance=110, bearing=8, enemies=[R, R, S], civilians=1,
            objective="Eliminate the 3 sentries of the road block. The farmer walking by must not be hit."),
    3: dict(site="compound", distance=120, bearing=-10, enemies=[R, R, S, R], civilians=0,
            objective="Take out the 4 lookouts of the desert compound, one in its watch tower."),
    4: dict(site="checkpoint", distance=140, bearing=12, enemies=[R, H, R, S], civilians=2,
            objective="Four guards hold the convoy at the checkpoint. Stop them all; spare the two drivers."),
    5: dict(site="street_block", distance=130, bearing=-4, enemies=[R, R, O, S], civilians=2,
            objective="Four gunmen hide among the shoppers of the market street. Hit only the gunmen."),
    6: dict(site="compound", distance=170, bearing=6, enemies=[R, R, H, S, R], civilians=0,
            objective="Five guards at the desert compound, 165 to 175 m away, one in its watch tower."),
    7: dict(site="harbour", distance=180, bearing=-8, enemies=[R, R, H, O, S], civilians=2,
            objective="The officer meets his 4 bodyguards at the harbour. None may leave; the dock workers must live."),
    8: dict(site="harbour", distance=205, bearing=10, enemies=[R, R, H, S, R, O], civilians=1,
            objective="Six guards around the depot, 205 to 220 m out. Leave the worker alone."),
    9: dict(site="checkpoint", distance=225, bearing=-12, enemies=[R, S, R, H, R, O], civilians=2,
            objective="Clear the six sentries of the mountain road before the convoy passes. Spare the drivers."),
    10: dict(site="harbour", distance=245, bearing=5, enemies=[R, R, S, R, R, S, O], civilians=3,
             objective="Seven guards on the quay, the farthest 260 m away. Civilians walk the quay: hit only the guards."),
    11: dict(site="compound", distance=260, bearing=-6, enemies=[R, S, R, H, S, R, O], civilians=2,
             objective="Seven of the commander's guards hold the compound on the far ridge, 255 to 265 m away. Spare the servants."),
    12: dict(site="compound", distance=285, bearing=3, enemies=[R, S, R, H, S, R, H, O], civilians=3,
             objective="The commander himself and his 7 guards, 280 to 290 m out. End it, and hit no one else."),
}

# The story's cut scenes (scene B): camera flights over the level with a caption.
CUT_SCENES = {
    "CutSceneLevel2And6": ("Intel: the enemy's supply line runs through these camps. Hit them before the passes close.",
                           [0, 14, -10], [14, 10, 14], [0, 3, 0]),
    "CutSceneLevel9": ("The commander is moving through the mountain pass. This is our only chance to reach him.",
                       [4, 12, -8], [-8, 14, 16], [-8, 12, 26]),
}


# ---- building a level -------------------------------------------------------------------------------

def site_objects(sites):
    return [place(piece, "%s%d" % ("".join(p.title() for p in piece.split("_")), i), x, z, yaw)
            for i, (piece, x, z, yaw) in enumerate(sites)]


def site_post(sites, where):
    if len(where) == 3:
        return where
    si, pi = where
    piece, x, z, yaw = sites[si]
    return transform(PIECES[piece][1][pi], x, z, yaw)


def cover_objects(cover):
    return [place("cover_set", "PlayerCover%d" % i, x, z, yaw) for i, (x, z, yaw) in enumerate(cover)]


def patrol_objects(patrols, enemies):
    routes = []
    for n, points in patrols:
        route = "Route%d" % n
        routes.append(obj(route, children=[obj("P%d" % i, position=[x, 0, z]) for i, (x, z) in enumerate(points)]))
        enemies[n - 1].setdefault("components", []).append(
            {"type": "CustomPatrol", "points": ["/Routes/%s/P%d" % (route, i) for i in range(len(points))]})
    return [obj("Routes", children=routes)] if routes else []


def popup_objects(sites, plan, enemies):
    """Cover pop-ups: an enemy at a post with a hiding place switches between the two."""
    places = []
    for i, (kind, where) in enumerate(plan["enemies"]):
        if len(where) != 2:
            continue
        piece, x, z, yaw = sites[where[0]]
        hide = POPUPS.get(piece, {}).get(where[1])
        if hide is None:
            continue
        n = i + 1
        hx, hy, hz = transform(hide, x, z, yaw)
        ox, oy, oz = enemies[i]["position"]
        places.append(obj("Cover%d" % n, children=[obj("In", position=[hx, hy, hz]), obj("Out", position=[ox, oy, oz])]))
        enemies[i].setdefault("components", []).append(
            {"type": "DynamicCoverSwitch", "LocationSwitch": True, "Target": "/Enemy%d" % n,
             "CoverLocation": "/Popups/Cover%d/In" % n, "UnCoverLocation": "/Popups/Cover%d/Out" % n})
    return [obj("Popups", children=places)] if places else []


def flight(name, legs, rotation, active=True, seconds=1.6, background=None):
    start, mid, end = legs
    camera = {"type": "Camera", "fieldOfView": 55}
    if background:
        camera.update({"clearFlags": "SolidColor", "backgroundColor": background})
    return obj(name, active=None if active else False, position=start, rotation=rotation, components=[
        camera,
        {"type": "CamTransition", "Time": seconds, "StartValue": start, "MidValue": mid, "EndValue": end}])


def delayed_flight(name, path, legs, rotation, seconds=1.6, background=None):
    """A camera flight that starts a moment after its object is switched on, once the scene's
    start-up (the indicator display among it) has run: the flight itself is the child `Flight`."""
    f = flight("Flight", legs, rotation, active=False, seconds=seconds, background=background)
    return obj(name, components=[
        {"type": "QX_EventWithDelay", "events": [
            {"delay": 0.3, "onDoEvent": [{"target": path + "/Flight", "op": "SetActive", "arg": True}]}]},
        {"type": "OnEnableEvent", "Enable": [{"target": path, "component": "QX_EventWithDelay", "op": "DoEvent", "arg": 0}]}],
        children=[f])


def arrival_banner(objective, path="/Arrival", seconds=6):
    """The level's objective across the top of the screen for the first seconds of the run."""
    return obj("Arrival", components=[
        {"type": "Canvas", "scaleMode": "ScaleWithScreenSize", "referenceResolution": [800, 600], "sortingOrder": 2},
        {"type": "QX_EventWithDelay", "events": [{"delay": seconds, "onDoEvent": [{"target": path, "op": "SetActive", "arg": False}]}]},
        {"type": "OnEnableEvent", "Enable": [{"target": path, "component": "QX_EventWithDelay", "op": "DoEvent", "arg": 0}]}],
        children=[obj("Band", components=[
            {"type": "UiRect", "anchorMin": [0.15, 1], "anchorMax": [0.85, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -96],
             "sizeDelta": [0, 50]},
            {"type": "UiImage", "color": [0.05, 0.08, 0.14, 0.45], "raycastTarget": False}], children=[
            obj("Text", components=[{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-24, -8]},
                                    {"type": "UiText", "text": objective, "fontSize": 15, "alignment": "MiddleCenter",
                                     "color": [1, 1, 1, 1], "raycastTarget": False}])])])


def mission(enemies, waves=()):
    """The kill counter over every enemy; `waves` are (name, enemies) brought in one by one."""
    names = ["/" + e["name"] for e in enemies]
    out = [obj("Mission", components=[{"type": "StatsController"}, {"type": "EnemyCountManager", "AllEnemy": names}])]
    for wave, members in waves:
        out.append(obj(wave, components=[{"type": "WaveController", "Enemies": ["/" + e["name"] for e in members]}]))
    return out


def combat_level(root, plan, t):
    sites = plan["sites"]
    enemies = [enemy("Enemy%d" % (i + 1), kind, site_post(sites, where), t) for i, (kind, where) in enumerate(plan["enemies"])]
    children = mission(enemies) + enemies + patrol_objects(plan.get("patrol", []), enemies) + popup_objects(sites, plan, enemies)
    layout = site_objects(sites) + cover_objects(plan.get("cover", []))
    if "camera" in plan:
        x, z, yaw = plan["camera"]
        layout.append(place("camera_rig", "CameraRig", x, z, yaw))
    children.append(obj("Layout", children=layout))
    if "intro" in plan:
        children.append(delayed_flight("Intro", "/Intro", plan["intro"], [20, 0, 0]))
    if "checkpoints" in plan:
        children.append(checkpoint_chain(plan["checkpoints"]))
    if "gate" in plan:
        children += gate(**plan["gate"])
    if "title" in plan and root.startswith("Level"):
        children.append(arrival_banner(plan["objective"]))
    return obj(root, children=children)


def gate(at, open_to, zone):
    """A sliding gate (an adobe wall piece) that opens when the player walks into the zone in
    front of it. Door positions are the level's own: the level root stays at the scene's origin."""
    (x, z), (ox, oz), (zx, zz, w, d) = at, open_to, zone
    door = prop("wall_adobe", "Gate", x, z)
    door["components"] = [{"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1},
                          {"type": "DoorManager", "IsClosed": True, "StartValue": [x, 0, z], "MidValue": [x, 0, oz],
                           "EndValue": [ox, 0, oz]}]
    trigger = obj("GateZone", position=[zx, 1.5, zz], components=[
        {"type": "BoxVolume", "isTrigger": True, "size": [w, 3, d]},
        {"type": "QX_SimpleTrigger", "layerToDetect": [13],
         "onTriggerEnter": [{"target": "/Gate", "component": "DoorManager", "op": "OpenDoorManual"}]}])
    return [door, trigger]


def checkpoint_chain(points):
    """A chain of markers to walk with the distance to the next one shown at the top of the
    screen; the scene's instance points `_player` at its player."""
    markers = [obj("C%d" % i, active=False, position=[x, 0.2, z], components=[
        {"type": "ParticleEmitter", "emissionRate": 30, "startColor": [1, 0.8, 0.1, 1], "startSize": 0.25,
         "startLifetime": 1.2, "startSpeed": 1.5, "spreadAngle": 20, "gravityModifier": -0.2}])
        for i, (name, (x, z)) in enumerate(points)]
    checkpoints = [{"Name": name, "Target": "/Checkpoints/C%d" % i, "ObjectiveText": "Move up: " + name.lower(),
                    "CompletionDistance": 3, "WaitTime": 1} for i, (name, _) in enumerate(points)]
    text = lambda name, y, size: obj(name, components=[
        {"type": "UiRect", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, y], "sizeDelta": [400, 30]},
        {"type": "UiText", "fontSize": size, "alignment": "MiddleCenter", "color": [1, 0.85, 0.3, 1], "raycastTarget": False}])
    readout = obj("Readout", components=[{"type": "Canvas", "scaleMode": "ScaleWithScreenSize", "referenceResolution": [800, 600],
                                          "sortingOrder": 2}],
                  children=[text("Objective", -162, 16), text("Distance", -184, 18)])
    return obj("Checkpoints", components=[
        {"type": "AudioSource", "playOnAwake": False},
        {"type": "MapManager", "_DistanceShow": "/Checkpoints/Readout/Distance", "Objective": "/Checkpoints/Readout/Objective",
         "audioSource": "/Checkpoints", "HighlightedColor": [1, 0.75, 0.1, 1], "NormalColor": [1, 1, 1, 1],
         "CheckPoints": checkpoints,
         "OnComplete": [{"target": "/Checkpoints/Readout", "op": "SetActive", "arg": False}]}],
        children=markers + [readout])


def clear_of(x, z, sites, margin=2.5):
    """Whether (x, z) is away from the set pieces' buildings: zombies come in over open ground."""
    for piece, sx, sz, yaw in sites:
        for c in PIECES[piece][0]()["children"]:
            px, _, pz = transform(c["position"], sx, sz, yaw)
            big = any(k in c.get("prefab", "") for k in ("house", "warehouse", "container", "truck", "tower", "tent", "wall", "car"))
            if math.hypot(px - x, pz - z) < (5.5 if big else 1.5) + margin * 0.2:
                return False
    return True


def visible(x, z, solid, eye=(0, 2.6, 0)):
    """Whether the player sees the head or the chest of someone standing at (x, z) from his start."""
    return any(not any(sight.hits(eye, (x, h, z), b) for b in solid) for h in (1.72, 1.27))


def zombie_level(scene, z):
    walkers, runners, _ = ZOMBIES[z]
    rng = random.Random(300 + z)
    kinds = []
    # Walkers open each wave; the runners come in among them as the levels go on.
    w, r = walkers, runners
    while w or r:
        if w and (not r or len(kinds) % 2 == 0):
            kinds.append("zombie_walker")
            w -= 1
        else:
            kinds.append("zombie_runner")
            r -= 1
    site = ZOMBIE_SITE[scene]
    # Larger hordes come as two or three waves at once, each from its own side, so that more of
    # the dead are on their feet together and a level still lasts about half a minute.
    count = len(kinds)
    nwaves = 1 if count <= 6 else 2 if count <= 12 else 3
    wave_of = [i % nwaves for i in range(count)]
    names = ["Wave"] + ["Wave%d" % (w + 1) for w in range(1, nwaves)]
    solid = sight.boxes(obj("Site", children=site_objects([site])))
    enemies, members = [], [[] for _ in range(nwaves)]
    for i, kind in enumerate(kinds):
        w = wave_of[i]
        # The street is narrow: its dead come up it, not over the roofs.
        spread = 12 if site[0].startswith("street") else 65
        lo, hi = -spread + 2 * spread * w / nwaves, -spread + 2 * spread * (w + 1) / nwaves
        for _ in range(200):
            # In the zombie weather's fog a figure shows from about 25 m: they come out of it.
            d = rng.uniform(14, 28) if kind == "zombie_walker" else rng.uniform(20, 32)
            a = math.radians(rng.uniform(lo, hi))
            x, zz = d * math.sin(a), d * math.cos(a)
            if clear_of(x, zz, [site]) and visible(x, zz, solid):
                break
        e = enemy("Enemy%d" % (i + 1), kind, (x, 0, zz), z / 9, wave=names[w], active=i < nwaves)
        enemies.append(e)
        members[w].append(e)
    layout = site_objects([site]) + [prop("campfire", "Campfire", -3.5, 2.5), place("cover_set", "PlayerCover0", 0, 4.5)]
    return obj("Zombie%d" % z, children=mission(enemies, waves=list(zip(names, members))) + enemies + [obj("Layout", children=layout)])


def civilian(n, points):
    route = obj("Route%d" % n, children=[obj("P%d" % i, position=[x, 0, z]) for i, (x, z) in enumerate(points)])
    cx, cz = sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)
    ground = obj("Walk%d" % n, position=[cx, 0, cz], components=[{"type": "NavSurface", "size": [26, 0, 26]}])
    walker = obj("Civilian%d" % n, prefab="prefabs/civilian.prefab.json", position=[points[0][0], 0, points[0][1]],
                 components=[{"type": "CustomPatrol", "points": ["/Civilians/Route%d/P%d" % (n, i) for i in range(len(points))]}])
    return [walker, route, ground]


def still_level(s):
    plan = STILL[s]
    a = math.radians(plan["bearing"])
    d = plan["distance"]
    sx, sz = d * math.sin(a), d * math.cos(a)
    yaw = plan["bearing"]
    if plan["site"] == "street_block":
        sz -= 20  # the street runs away from the hill: its middle at the distance
    sites = [(plan["site"], sx, sz, yaw)]
    posts = PIECES[plan["site"]][1]
    t = (s - 1) / 11
    enemies = [enemy("Enemy%d" % (i + 1), kind, transform(posts[i], sx, sz, yaw), t) for i, kind in enumerate(plan["enemies"])]
    # The site's own patch of navigation surface: the scene's floor has none out here.
    site_ground = obj("Ground", position=[sx, -0.5, sz], rotation=[0, yaw, 0],
                      components=[{"type": "NavSurface", "size": [44, 1, 90 if plan["site"] == "street_block" else 44]}])
    children = mission(enemies) + enemies + [obj("Layout", children=site_objects(sites) + [site_ground])]
    rng = random.Random(400 + s)
    walkers = []
    for n in range(1, plan["civilians"] + 1):
        # Bystanders walk beside the site, not between the targets: a clean shot never finds one.
        side = 1 if n % 2 else -1
        px, _, pz = transform((side * (15 + 3 * (n // 2)), 0, rng.uniform(-6, 4)), sx, sz, yaw)
        walkers += civilian(n, [(px - 4, pz - 2), (px + 4, pz - 1), (px + 1, pz + 3)])
    if walkers:
        children.append(obj("Civilians", children=walkers))
    children.append(arrival_banner(plan["objective"]))
    return obj("Still%d" % s, children=children)


# ---- where the levels live --------------------------------------------------------------------------

SCENE_OF_STORY = {1: "mission_a", 2: "mission_b", 6: "mission_b", 9: "mission_b"}
SCENE_OF_CHALLENGE = {0: "mission_a", 4: "mission_a", 7: "mission_a", 9: "mission_a", 1: "mission_b", 3: "mission_b", 8: "mission_b"}
SCENE_OF_ZOMBIE = {0: "mission_a", 3: "mission_a", 6: "mission_a", 9: "mission_a", 1: "mission_b", 4: "mission_b", 7: "mission_b"}
BUILD_INDEX = {"mission_a": 2, "mission_b": 3, "mission_c": 4, "still_even": 5, "still_odd": 6}
WEATHER_STORY = {2: 0, 6: 0, 9: 0, 3: 3, 8: 3}
WEATHER_CHALLENGE = {1: 1, 2: 1, 6: 1, 7: 1}
WEATHER_NAME = {0: "snow", 1: "forest", 2: "zombie, fog", 3: "zombie ground"}


def levels():
    """(file, mode, number, scene, root name, prefab root, title, kind, objective, weather)"""
    for n in range(1, 11):
        plan = STORY[n]
        yield ("story_%02d" % n, 0, n, SCENE_OF_STORY.get(n, "mission_c"), "Level%d" % n, combat_level("Level%d" % n, plan, (n - 1) / 9),
               plan["title"], plan["kind"], plan["objective"], WEATHER_NAME[WEATHER_STORY.get(n, 1)])
    for c in range(10):
        plan = CHALLENGES[c]
        kind = {"checkpoint": "checkpoint", "harbour": "harbour / industrial", "compound": "desert compound",
                "forest_camp": "forest camp", "street_block": "city block"}[plan["sites"][0][0]]
        yield ("challenge_%02d" % c, 1, c, SCENE_OF_CHALLENGE.get(c, "mission_c"), "Challenge%d" % c,
               combat_level("Challenge%d" % c, plan, c / 9), plan["title"], kind, plan["objective"],
               WEATHER_NAME[WEATHER_CHALLENGE.get(c, 0)])
    for z in range(10):
        scene = SCENE_OF_ZOMBIE.get(z, "mission_c")
        kind = {"mission_a": "night streets", "mission_b": "forest camp", "mission_c": "harbour / industrial"}[scene]
        yield ("zombie_%02d" % z, 3, z, scene, "Zombie%d" % z, zombie_level(scene, z), "Zombie level %d" % (z + 1), kind,
               ZOMBIES[z][2], WEATHER_NAME[2])
    for s in range(1, 13):
        kind = {"checkpoint": "checkpoint", "harbour": "harbour / industrial", "compound": "desert compound",
                "forest_camp": "forest camp", "street_block": "city block"}[STILL[s]["site"]]
        yield ("still_%02d" % s, 2, s, "still_odd" if s % 2 else "still_even", "Still%d" % s, still_level(s),
               "Still mission %d" % s, kind + ", seen from the ridge", STILL[s]["objective"], "as stored")


# ---- writing ----------------------------------------------------------------------------------------

TERRAIN = {"desert": "the desert", "forest": "the forest"}
MATERIALS = {"rock": {"shader": "Diffuse", "colors": {"_Color": [0.47, 0.44, 0.39, 1]}},
             "snow_hills": {"shader": "Diffuse", "colors": {"_Color": [0.9, 0.92, 0.96, 1]}}}


def write_env():
    env = os.path.join(CONTENT, "prefabs", "env")
    os.makedirs(os.path.join(env, "materials"), exist_ok=True)
    os.makedirs(os.path.join(env, "sounds"), exist_ok=True)
    jsonfmt.write(os.path.join(env, "sounds", "door.clip.json"),
                  {"synth": {"wave": "saw", "frequency": 70.0, "duration": 0.9, "volume": 0.45, "attack": 0.05, "decay": 0.5,
                             "sweep": 45.0}}, "// Doors and gates opening and closing: a low scrape.")
    for name, m in MATERIALS.items():
        jsonfmt.write(os.path.join(env, "materials", name + ".material.json"), m)
    for t, what in TERRAIN.items():
        jsonfmt.write(os.path.join(env, "terrain_%s.prefab.json" % t), {"prefab": {
            "name": "Terrain", "position": [0, -0.4, 0], "scale": [4, 1.6, 4],
            "components": [{"type": "ModelInstance", "model": "models/terrain_%s.glb" % t}]}},
            "// The hills round a level: %s terrain tile stretched wide, its flat middle sunk just under the\n"
            "// scene's drawn ground so that only the rising edges show past the play area.\n"
            "// Written by tools/levelgen/levelgen.py." % what)
    jsonfmt.write(os.path.join(env, "terrain_snow.prefab.json"), {"prefab": {
        "name": "Terrain", "position": [0, -0.4, 0], "scale": [4, 1.6, 4],
        "components": [{"type": "ModelInstance", "model": "models/terrain_forest.glb", "materials": [
            {"name": "VertexColour", "material": "prefabs/env/materials/snow_hills.material.json"}]}]}},
        "// The hills round a level under snow: the forest tile with its painted colours replaced by snow.\n"
        "// Written by tools/levelgen/levelgen.py.")
    for name, (make, posts, what) in PIECES.items():
        jsonfmt.write(os.path.join(env, name + ".prefab.json"), {"prefab": make()},
                      "// %s\n// Written by tools/levelgen/levelgen.py." % what)


def write_levels():
    out = os.path.join(CONTENT, "prefabs", "levels")
    os.makedirs(out, exist_ok=True)
    for f in os.listdir(out):
        if f.endswith(".prefab.json"):
            os.remove(os.path.join(out, f))
    for file, mode, n, scene, root, prefab, title, kind, objective, weather in levels():
        count = len(prefab["children"][0]["components"][1]["AllEnemy"])
        header = "// %s (%s, %d on the kill list): %s\n// Written by tools/levelgen/levelgen.py." % (title, kind, count, objective)
        jsonfmt.write(os.path.join(out, file + ".prefab.json"), {"prefab": prefab}, header)


def find(objects, name):
    for o in objects:
        if o.get("name") == name:
            return o
        hit = find(o.get("children", []), name)
        if hit:
            return hit
    return None


def instance_overrides(old, prefab):
    """The scene's own values for the level's counter and statistics, kept from what it had."""
    mission = find(old.get("children", []), "Mission") if "prefab" not in old else None
    if mission is None:
        return [o for o in old.get("overrides", []) if o.get("object") == "Mission"]
    out = []
    for c in mission["components"]:
        fields = {k: v for k, v in c.items() if k not in ("type", "AllEnemy")}
        out.append({"object": "Mission", "component": c["type"], "fields": fields})
    return out


def extra_overrides(prefab):
    out = []
    rig = find(prefab["children"], "CameraRig")
    if rig is not None:
        out.append({"object": "Layout/CameraRig/Cam", "component": "DoneCCTVPlayerDetection", "fields": {"player": "/Player"}})
        out.append({"object": "Layout/CameraRig/Blink", "component": "LightBlink", "fields": {
            "Player": "/Player", "onDie": [{"target": "/GameManager", "component": "GamePlayManager", "op": "GameFailed"}]}})
    if find(prefab["children"], "Checkpoints") is not None:
        out.append({"object": "Checkpoints", "component": "MapManager", "fields": {"_player": "/Player"}})
    civ = find(prefab["children"], "Civilians")
    if civ is not None:
        for c in civ["children"]:
            if c["name"].startswith("Civilian"):
                out.append({"object": "Civilians/" + c["name"], "component": "EnemyHealth", "fields": {
                    "onDeath": [{"target": "/GameManager", "component": "GamePlayManager", "op": "GameFailed"}]}})
    return out


def cut_scene(name, old):
    caption, start, mid, end = CUT_SCENES[name]
    # The story's cut scenes play in the snow: the camera clears to the snow weather's colour.
    path = "/LevelMode/LevelContent/" + name
    o = delayed_flight(name, path, (start, mid, end), [24, -18 if name.endswith("9") else 0, 0], seconds=2.2,
                       background=[0.84, 0.88, 0.93, 1])
    if old.get("active") is False:
        o["active"] = False
    o["children"] += [obj("Caption", components=[{"type": "Canvas", "scaleMode": "ScaleWithScreenSize", "referenceResolution": [800, 600],
                                                  "sortingOrder": 3}], children=[
        obj("Band", components=[{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                 "anchoredPosition": [0, 40], "sizeDelta": [0, 90]},
                                {"type": "UiImage", "color": [0, 0, 0, 0.55], "raycastTarget": False}], children=[
            obj("Text", components=[{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-60, -20]},
                                    {"type": "UiText", "text": caption, "fontSize": 22, "alignment": "MiddleCenter",
                                     "color": [1, 1, 1, 1]}])])])]
    o["children"][0]["components"][1]["OnComplete"] = [{"target": path + "/Caption", "op": "SetActive", "arg": False}]
    return o


def write_scenes():
    placed = {}
    by_scene = {}
    for row in levels():
        by_scene.setdefault(row[3], []).append(row)
    for scene, rows in by_scene.items():
        path = os.path.join(CONTENT, "scenes", scene + ".scene.json")
        header, data = jsonfmt.read(path)
        for file, mode, n, _, root, prefab, title, kind, objective, weather in rows:
            old = find(data["objects"], root)
            if old is None:
                raise SystemExit("%s: no content root %s for %s" % (scene, root, file))
            inst = {"prefab": "prefabs/levels/%s.prefab.json" % file, "name": root}
            if old.get("active") is False:
                inst["active"] = False
            inst["overrides"] = instance_overrides(old, prefab) + extra_overrides(prefab)
            old.clear()
            old.update(inst)
            placed[file] = (scene, root)
        for name in CUT_SCENES:
            old = find(data["objects"], name)
            if old is not None:
                new = cut_scene(name, old)
                old.clear()
                old.update(new)
        set_objectives(data, rows)
        set_environment(scene, data)
        jsonfmt.write(path, data, header)
    return placed


SUN = {"name": "Sun", "rotation": [48, -35, 0], "components": [
    {"type": "Light", "fields": {"type": "Directional"}, "color": [1, 0.95, 0.86], "intensity": 1.15, "shadows": True},
    {"type": "SceneRenderSettings", "ambientMode": "Hemisphere", "ambientLight": [0.58, 0.64, 0.74, 1],
     "ambientGroundColor": [0.34, 0.3, 0.25, 1], "skybox": "assets/frontend/forest_sky.material.json"}]}


def set_environment(scene, data):
    """The sun, the sky and the hills round the play area; for the still scenes the ridge the
    player shoots from and a valley floor that reaches the far targets."""
    objects = data["objects"]
    still = scene.startswith("still")
    # The target-indicator display: its canvas is what camera flights hide while they run.
    if not still and find(objects, "Indicators") is None:
        objects.insert(objects.index(find(objects, "AlwaysActive")) + 1, {
            "name": "Indicators", "components": [{"type": "TargetIndicatorViewer"}, {"type": "IndicatorSetting"}]})
    gm = find(objects, "GameManager")
    refs = next(c for c in gm["components"] if c["type"] == "GlobalRefrenceManager")
    refs["DoorOpenClose"] = "prefabs/env/sounds/door.clip.json"
    sun = find(objects, "Sun")
    sun.clear()
    sun.update(json.loads(json.dumps(SUN)))
    if still:
        # The snow weather turns the scene's fog on: thin enough here that a target 300 m out shows.
        sun["components"][1]["fogDensity"] = 0.003
    hills_scale, hills_at = ([12, 3, 12], [0, -1.2, 150]) if still else ([5.5, 1.8, 5.5], [0, -0.45, 10])
    hills = {"name": "Hills", "children": [
        {"prefab": "prefabs/env/terrain_forest.prefab.json", "name": "Green", "position": hills_at, "scale": hills_scale},
        {"prefab": "prefabs/env/terrain_snow.prefab.json", "name": "Snowy", "active": False, "position": hills_at, "scale": hills_scale}]}
    old = find(objects, "Hills")
    if old is None:
        objects.insert(objects.index(sun) + 1, hills)
    else:
        old.clear()
        old.update(hills)
    ground = find(objects, "Ground")
    if still:
        ground["position"] = [0, 0, 150]
        ground["scale"] = [700, 1, 700]
    else:
        ground.pop("position", None)
        ground["scale"] = [200, 1, 200]
    # The ground the player stands on reaches past the drawn ground; the navigation mesh covers
    # only where the levels are played (it is built from every static volume in reach, and its
    # cost grows with its area). A kinematic body keeps the wide floor, the ridge and the
    # valley's scenery out of it.
    floor = find(objects, "Floor")
    floor.clear()
    wide = {"name": "Floor", "position": [0, -0.5, 150 if still else 0], "components": [
        {"type": "BoxVolume", "size": [700, 1, 700] if still else [200, 1, 200]},
        {"type": "Body", "isKinematic": True, "useGravity": False}]}
    floor.update(wide)
    walk = {"name": "Walkable", "position": [0, -0.5, 20], "components": [{"type": "NavSurface", "size": [100, 1, 100]}]}
    old_walk = find(objects, "Walkable")
    if still:
        if old_walk is not None:
            objects.remove(old_walk)
    elif old_walk is None:
        objects.insert(objects.index(floor) + 1, walk)
    else:
        old_walk.clear()
        old_walk.update(walk)
    settings = next(o for o in objects if o.get("prefab", "").endswith("level_settings.prefab.json"))
    for ov in settings["overrides"]:
        if ov.get("component") == "WeatherSystem":
            ov["fields"].update({"SnowObjects": ["/Hills/Snowy"], "ForestObjects": ["/Hills/Green"], "ZombieObjects": ["/Hills/Green"]})
    if still:
        player = find(objects, "Player")
        player["position"] = [0, 9, 0]
        ridge = {"name": "Ridge", "components": [{"type": "Body", "isKinematic": True, "useGravity": False}], "children": [
            {"name": "Rock", "position": [0, 4, -12], "scale": [30, 8, 30], "components": [
                {"type": "MeshRenderer", "mesh": "Box", "materials": ["prefabs/env/materials/rock.material.json"]},
                {"type": "BoxVolume"}]},
            prop("sandbags", "Rest", 0, 2.3, 0, y=8), prop("rock_large", "RockLeft", -4.5, 1.6, 30, y=8),
            prop("rock_small", "RockRight", 3.8, 1.8, 0, y=8), prop("tree_pine", "Pine0", -11, -2, 0, y=8),
            prop("tree_pine", "Pine1", 10, -6, 40, y=8), prop("tent", "Camp", -7, -12, 60, y=8)]}
        # The valley: woods and boulders either side of the corridor in which the targets stand
        # (bearings within 24 degrees of straight ahead), and a tree line beyond the farthest.
        rng = random.Random(7 if scene.endswith("odd") else 8)
        valley = []
        for i in range(34):
            b = math.radians(rng.choice([-1, 1]) * rng.uniform(28, 75))
            d = rng.uniform(40, 330)
            p = prop(rng.choice(["tree_pine", "tree_pine", "tree_oak", "rock_large"]), "Side%d" % i,
                     d * math.sin(b), d * math.cos(b), rng.uniform(0, 360))
            k = round(rng.uniform(2.5, 4), 1)
            p["scale"] = [k, k, k]
            valley.append(p)
        for i in range(16):
            x = -150 + i * 20 + rng.uniform(-6, 6)
            p = prop(rng.choice(["tree_pine", "tree_oak"]), "Far%d" % i, x, 325 + rng.uniform(0, 15), rng.uniform(0, 360))
            p["scale"] = [4, 4, 4]
            valley.append(p)
        ridge["children"].append({"name": "Valley", "children": valley})
        # Boulders along the ridge's edge, clear of the view down the valley.
        for i, x in enumerate([-14, -10, -6, 6, 10, 14]):
            b = prop("rock_large", "Edge%d" % i, x, 2.6 + (i % 3) * 0.4, i * 53, y=7.6)
            b["scale"] = [1.4, 1.2, 1.4]
            ridge["children"].append(b)
        old = find(objects, "Ridge")
        if old is None:
            objects.insert(objects.index(player), ridge)
        else:
            old.clear()
            old.update(ridge)


def set_objectives(data, rows):
    modes = find(data["objects"], "Modes")
    if modes is None:
        return
    mm = next(c for c in modes["components"] if c["type"] == "ModeManager")
    texts = all_objectives()
    mm["Objectives"] = [texts[1][c] for c in range(10)]
    mm["ObjectivesZombie"] = [texts[3][z] for z in range(10)]


def all_objectives():
    """Every objective of a mode in one list, in the modes' own order (the scenes' lists)."""
    out = {0: {}, 1: {}, 2: {}, 3: {}}
    for file, mode, n, scene, root, prefab, title, kind, objective, weather in levels():
        out[mode][n] = objective
    return out


def write_docs(placed):
    text = open(os.path.join(CONTENT, "assets", "rewards.asset.json")).read()
    rows = json.loads(re.sub(r"//[^\"\n]*$", "", text, flags=re.M))["fields"]["RewardsList"]
    intro = open(os.path.join(HERE, "levels_intro.md")).read().rstrip() + "\n"
    heads = {0: "Story", 1: "Challenges", 3: "Zombie levels", 2: "Still missions"}
    out, current = [intro], None
    for file, mode, n, scene, root, prefab, title, kind, objective, weather in levels():
        if mode != current:
            current = mode
            out.append("\n## %s\n\n| level | scene | title, kind | objective | enemies | weather | reward row: coins, xp |\n"
                       "|---|---|---|---|---|---|---|" % heads[mode])
        names = [c["prefab"].split("/")[-1].split(".")[0] for c in prefab["children"] if c["name"].startswith("Enemy")]
        counts = {}
        for k in names:
            counts[k] = counts.get(k, 0) + 1
        enemies = ", ".join("%d %s" % (v, k) for k, v in counts.items())
        row = {0: n - 1, 1: n + 6, 3: n + 16, 2: n + 25}[mode]
        reward = "%d: %s, %s" % (row, rows[row]["BonusReward"], rows[row]["Xp"])
        label = {0: "story %d" % n, 1: "challenge %d" % n, 3: "zombie %d (index %d)" % (n + 1, n), 2: "still %d" % n}[mode]
        out.append("| %s `%s` | %d %s `%s` | %s, %s | \"%s\" | %s | %s | %s |" % (
            label, file, BUILD_INDEX[scene], scene, "/" + "/".join(path_of(scene, root)), title, kind, objective,
            enemies, weather, reward))
    with open(os.path.join(ROOT, "docs", "levels.md"), "w") as f:
        f.write("\n".join(out) + "\n")


_PATHS = {}


def path_of(scene, root):
    if scene not in _PATHS:
        _, data = jsonfmt.read(os.path.join(CONTENT, "scenes", scene + ".scene.json"))
        paths = {}

        def walk(o, p):
            here = p + [o.get("name")]
            paths.setdefault(o.get("name"), here)
            for c in o.get("children", []):
                walk(c, here)
        for o in data["objects"]:
            walk(o, [])
        _PATHS[scene] = paths
    return _PATHS[scene][root]


def write_menu_lists():
    """The briefing texts for the menu's level lists, in its order (story 1-10, challenges 0-9,
    still missions 1-12, zombie levels 0-9): the menu scene is edited by hand from this file."""
    obj_ = all_objectives()
    data = {"Objectives": [obj_[0][n] for n in range(1, 11)], "ChallengeObjectives": [obj_[1][c] for c in range(10)],
            "StillObjectives": [obj_[2][s] for s in range(1, 13)], "ZombieObjectives": [obj_[3][z] for z in range(10)]}
    jsonfmt.write(os.path.join(HERE, "briefings.json"), data,
                  "// The briefing of every level, in the order of the menu's MenuManager lists. Written by levelgen.py.")


if __name__ == "__main__":
    write_env()
    write_levels()
    placed = write_scenes()
    write_docs(placed)
    write_menu_lists()
    for file, (scene, root) in sorted(placed.items()):
        print("%-14s %-11s %s" % (file, scene, root))
