"""The building blocks of the level generator: objects, prop and enemy instances, and the set
pieces under content/prefabs/env/ with the places where their defenders stand."""
import math

ENV = "prefabs/env/"


def obj(name, position=None, rotation=None, scale=None, components=None, children=None, active=None,
        prefab=None, overrides=None, tag=None, layer=None):
    o = {}
    if prefab:
        o["prefab"] = prefab
    o["name"] = name
    if tag is not None:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = [round(v, 2) + 0.0 for v in position]
    if rotation is not None:
        o["rotation"] = [round(v, 1) + 0.0 for v in rotation]
    if scale is not None:
        o["scale"] = scale
    if components:
        o["components"] = components
    if overrides:
        o["overrides"] = overrides
    if children:
        o["children"] = children
    return o


def prop(kind, name, x, z, yaw=0.0, y=0.0):
    return obj(name, prefab="prefabs/prop_%s.prefab.json" % kind, position=[x, y, z],
               rotation=[0, yaw, 0] if yaw else None)


def place(piece, name, x, z, yaw=0.0):
    return obj(name, prefab=ENV + piece + ".prefab.json", position=[x, 0, z], rotation=[0, yaw, 0] if yaw else None)


def face(x, z, tx=0.0, tz=0.0):
    """The yaw that turns an object at (x, z) towards (tx, tz)."""
    return math.degrees(math.atan2(tx - x, tz - z))


def transform(local, x, z, yaw):
    """A point of a set piece placed at (x, z) turned by `yaw` degrees, in level coordinates."""
    lx, ly, lz = local
    a = math.radians(yaw)
    return (x + lx * math.cos(a) + lz * math.sin(a), ly, z - lx * math.sin(a) + lz * math.cos(a))


# ---- set pieces -----------------------------------------------------------------------------------
# Each faces -Z: placed ahead of the player without a turn, its front is towards him. `posts` are
# where defenders stand (x, y, z): behind its low cover, in its gaps, on its tower decks.

def compound():
    walls = [prop("wall_adobe", "WallFront%d" % i, x, -5) for i, x in enumerate([-6, -2, 6])]
    walls += [prop("wall_adobe", "WallLeft%d" % i, -8, z, 90) for i, z in enumerate([-3, 1, 5])]
    walls += [prop("wall_adobe", "WallRight%d" % i, 8, z, 90) for i, z in enumerate([-3, 1, 5])]
    walls += [prop("wall_adobe", "WallBack%d" % i, x, 7) for i, x in enumerate([-6, -2, 2, 6])]
    children = [prop("house_adobe", "House", -2.5, 2.5, 180), prop("watch_tower", "Tower", 5.5, 4.8)] + walls + [
        prop("sandbags", "GateBags", 2, -7), prop("barrel", "Barrel0", -4.6, -5.9), prop("barrel", "Barrel1", -3.9, -6.2),
        prop("crate", "Crate", 9.6, -4.2, 20), prop("tree_palm", "Palm0", -10.5, -6), prop("tree_palm", "Palm1", 10.8, 8.5),
        prop("tree_palm", "Palm2", -9.8, 9.5), prop("rock_small", "Rock", 11, -7, 40)]
    return obj("Compound", children=children)


COMPOUND_POSTS = [(2.8, 0, -6.3), (0.9, 0, -6.3), (5.5, 4.7, 4.8), (1.8, 0, -3.8), (-10.2, 0, -4.6), (10.1, 0, -3.3),
                  (-4.2, 0, -7.0), (11.5, 0, -5.0)]


def checkpoint():
    children = [
        prop("wall_concrete", "BarrierLeft", -3, 0), prop("wall_concrete", "BarrierRight", 3, 3.5),
        prop("sandbags", "BagsLeft", -3.4, -1.4), prop("sandbags", "BagsRight", 4.2, 2.0),
        prop("watch_tower", "Tower", -8.5, 4), prop("tent", "Tent", 8.5, 7, -90),
        prop("lamp_post", "Lamp0", -0.9, -1.5), prop("lamp_post", "Lamp1", 6.2, 5.5),
        prop("barrel", "Barrel0", 1.3, -0.6), prop("barrel_explosive", "Barrel1", 1.9, -0.1),
        prop("crate", "Crate0", 7.2, 2.6, 10), prop("crate", "Crate1", 7.4, 3.7, -5), prop("crate_small", "Crate2", 7.3, 2.6, 30, y=1.0),
        prop("truck", "Truck", -3.5, 11, 90), prop("fence_chainlink", "Fence0", -12, 0), prop("fence_chainlink", "Fence1", 12, 1)]
    return obj("Checkpoint", children=children)


CHECKPOINT_POSTS = [(-3.2, 0, -0.8), (4.4, 0, 2.6), (-8.5, 4.7, 4), (8.0, 0, 3.1), (0.2, 0, 2.0), (0.8, 0, 9.6),
                    (10.2, 0, 5.0), (-10.5, 0, 8.0)]


def forest_camp():
    pines = [(-12, -3), (-7, 12.5), (12, 8), (14.5, -1.5), (4, 13), (-14, 6), (9, 15), (-3, 16), (16, 5), (-16, -6)]
    children = [
        prop("tent", "Tent0", -5, 2, 20), prop("tent", "Tent1", 0, 5.5), prop("tent", "Tent2", 5.2, 2.5, -20),
        prop("campfire", "Fire", 0, 0.5), prop("house_cabin", "Cabin", -9, 9.5, 15),
        prop("fence_wood", "Fence0", 8.5, -2.5, 80), prop("fence_wood", "Fence1", -2.5, -5), prop("fence_wood", "Fence2", -6.5, -4.6, -10),
        prop("crate", "Crate0", 3, -1.2), prop("crate_small", "Crate1", 3.1, -1.2, 25, y=1.0),
        prop("rock_large", "Rock0", 4.2, -7.5, 30), prop("rock_small", "Rock1", 10, -5.5)]
    children += [prop("tree_pine", "Pine%d" % i, x, z, i * 37) for i, (x, z) in enumerate(pines)]
    children += [prop("tree_oak", "Oak0", -11, 1), prop("tree_oak", "Oak1", 11.5, 12)]
    return obj("ForestCamp", children=children)


FOREST_POSTS = [(-2.5, 0, -4.2), (6.8, 0, -6.0), (0.9, 0, 1.6), (3.2, 0, -0.3), (-6.4, 0, -3.8), (-9.2, 0, 6.6),
                (9.8, 0, -2.0), (8.2, 0, 3.0), (-4.5, 0, 5.0), (10.5, 0, 4.5)]


def harbour():
    children = [
        prop("warehouse", "Warehouse", 0, 11), prop("container", "Container0", -8.5, 2, 90), prop("container", "Container1", -8.5, 4.6, 90),
        prop("container", "Container2", -8.5, 3.3, 90, y=2.6), prop("container", "Container3", 8.8, 3.5), prop("container", "Container4", 11.5, 3.5),
        prop("truck", "Truck", 4.6, -0.5, 70), prop("crate", "Crate0", -3, -2.5), prop("crate", "Crate1", -2, -2.6, 15),
        prop("crate_small", "Crate2", -1.8, -2.6, 5, y=1.0), prop("crate", "Crate3", -3, -2.5, -8, y=1.0), prop("barrel", "Barrel0", 8.2, -1.6), prop("barrel_explosive", "Barrel1", 8.8, -1.0),
        prop("fence_chainlink", "Fence0", -14, -4), prop("fence_chainlink", "Fence1", -18, -4), prop("fence_chainlink", "Fence2", 15, -4),
        prop("fence_chainlink", "Fence3", 19, -4), prop("pier", "Pier", 14, 14, 90), prop("boat", "Boat", 22.5, 17, 90),
        obj("Water", position=[38, 0.04, 18], components=[{"type": "ModelInstance", "model": "models/water.glb"}]),
        prop("lamp_post", "Lamp0", -5, 6), prop("lamp_post", "Lamp1", 6, 6)]
    return obj("Harbour", children=children)


HARBOUR_POSTS = [(-4.6, 0, -1.5), (0.8, 0, 1.8), (8.8, 0, 0.2), (-7.0, 0, -0.6), (0.5, 0, 6.2), (16.5, 1.05, 14.0),
                 (-5.2, 0, 5.5), (12.0, 0, 0.5), (14.2, 0, 1.0)]


def street_block(night=False):
    house = "house_city_night" if night else "house_city"
    children = []
    for i, z in enumerate([8, 17, 26, 35]):
        children.append(prop(house, "Left%d" % i, -9.5, z, 90))
        children.append(prop(house, "Right%d" % i, 9.5, z, -90))
    for i, z in enumerate([6, 18, 30]):
        for side, x in (("L", -5.2), ("R", 5.2)):
            lamp = prop("lamp_post", "Lamp%s%d" % (side, i), x, z)
            if night:
                lamp["children"] = [obj("Glow", position=[0, 4.6, 0], components=[
                    {"type": "Light", "color": [1, 0.82, 0.55], "intensity": 1.6, "range": 14}])]
            children.append(lamp)
    children += [
        prop("car", "Car0", 3.6, 13), prop("car", "Car1", -3.7, 23, 180), prop("car", "Car2", 3.4, 31, 8),
        prop("sandbags", "Bags", 0.2, 19), prop("barrel", "Barrel0", -4.2, 11), prop("barrel", "Barrel1", -4.6, 11.6),
        prop("crate", "Crate", 4.3, 24.5, 12), prop("wall_brick", "Barricade0", -2.2, 40), prop("wall_brick", "Barricade1", 2.2, 40.4, 6)]
    return obj("StreetBlockNight" if night else "StreetBlock", children=children)


STREET_POSTS = [(3.6, 0, 15.3), (-3.7, 0, 25.3), (0.3, 0, 19.8), (-4.5, 0, 12.8), (4.6, 0, 26.0), (3.2, 0, 33.4),
                (-1.0, 0, 38.6), (-4.7, 0, 30.5), (4.7, 0, 9.0), (1.5, 0, 38.6)]


def cover_set():
    return obj("CoverSet", children=[prop("sandbags", "Bags", 0, 0), prop("crate", "Crate", 2.1, 0.3, 8),
                                     prop("barrel", "Barrel", -2.1, 0.2)])


def camera_rig():
    """A security camera on a post watching the strip ahead of it (+Z, 13 m long, 9 m wide at its
    far end) while its head sweeps 40 degrees; the level points `player`, the blink's `Player`
    and what being caught does at its own objects."""
    sweep = {"name": "Sweep", "loop": True, "curves": [{"rotation": [
        {"time": 0, "value": [0, -20, 0]}, {"time": 4, "value": [0, 20, 0]}, {"time": 8, "value": [0, -20, 0]}]}]}
    return obj("CameraRig", children=[
        prop("wall_concrete", "Post", 0, -0.4),
        obj("Cam", position=[0, 3.2, 0], components=[
            {"type": "BoxVolume", "isTrigger": True, "center": [0, -2.2, 7.5], "size": [9, 3, 11]},
            {"type": "AudioSource", "playOnAwake": False},
            {"type": "DoneCCTVPlayerDetection", "anim": "/Cam/Head", "GreenLight": "/Green", "RedBlinkLight": "/Blink",
             "Alarm": "/Cam"}],
            children=[obj("Head", components=[{"type": "ModelInstance", "model": "models/security_camera.glb"},
                                              {"type": "AnimationPlayer", "clips": [sweep]}])]),
        obj("Green", position=[0, 3.5, 0], components=[{"type": "Light", "color": [0, 1, 0, 1], "range": 4}]),
        obj("Red", active=False, position=[0, 3.5, 0], components=[{"type": "Light", "color": [1, 0, 0, 1], "range": 4}]),
        obj("Blink", active=False, position=[0, 3.5, 0], children=[
            obj("Bulb", components=[{"type": "Light", "color": [1, 0, 0, 1], "range": 4}])],
            components=[{"type": "LightBlink", "Cam": "/Cam/Head", "Target": "/Blink/Bulb", "BlinkSpeed": 0.2,
                         "RedLight": "/Red", "RedBlinkLight": "/Blink"}])])


# Posts with a hiding place: a defender there ducks behind the cover by turns while he fights
# (`DynamicCoverSwitch`), its place given like the posts'.
POPUPS = {"harbour": {0: (-3.0, 0, -1.6)}}

PIECES = {
    "compound": (compound, COMPOUND_POSTS, "A walled desert compound: an adobe house, a watch tower in the back corner, a gate with sandbags."),
    "checkpoint": (checkpoint, CHECKPOINT_POSTS, "A road checkpoint: a chicane of concrete barriers, sandbags, a watch tower, a tent and a parked truck."),
    "forest_camp": (forest_camp, FOREST_POSTS, "A forest camp: three tents round a campfire, a cabin, fences and pines."),
    "harbour": (harbour, HARBOUR_POSTS, "A harbour yard: a warehouse, stacked containers, a truck, crates, a pier with a boat on the water."),
    "street_block": (lambda: street_block(False), STREET_POSTS, "A city street running away from the player: houses on both sides, parked cars, lamp posts, a barricade at the far end."),
    "street_block_night": (lambda: street_block(True), STREET_POSTS, "The city street at night: lit windows and burning street lamps."),
    "cover_set": (cover_set, [], "Low cover for one: sandbags, a crate and a barrel."),
    "camera_rig": (camera_rig, [], "A security camera on a concrete post watching the 13 m strip in front of it, its head sweeping 40 degrees."),
}
