# Blender: the sample level's geometry and materials from its OBJ, its
# lights and camera from its 3D Studio file, written as binary glTF.
import bpy, math, struct, sys
from mathutils import Vector

argv = sys.argv[sys.argv.index("--") + 1:]
source_3ds, source_obj, out = argv

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=source_obj)
# Smooth within 40 degrees, as the level's Gouraud objects are; the box
# and pyramid keep their edges.
for obj in bpy.context.scene.objects:
    if obj.type == "MESH":
        bpy.context.view_layer.objects.active = obj
        bpy.ops.mesh.customdata_custom_splitnormals_clear()
        for polygon in obj.data.polygons:
            polygon.use_smooth = True
        obj.data.use_auto_smooth = True
        obj.data.auto_smooth_angle = math.radians(40)

def chunks(data, start, end):
    while start + 6 <= end:
        cid, length = struct.unpack_from("<HI", data, start)
        yield cid, start + 6, start + length
        start += length

data = open(source_3ds, "rb").read()
def walk(start, end):
    for cid, body, stop in chunks(data, start, end):
        if cid in (0x4D4D, 0x3D3D):
            walk(body, stop)
        elif cid == 0x4000:
            name_end = data.index(b"\0", body)
            name = data[body:name_end].decode("latin-1")
            for sub, sbody, sstop in chunks(data, name_end + 1, stop):
                if sub == 0x4600:
                    light(name, sbody, sstop)
                elif sub == 0x4700:
                    camera(name, sbody)

def aim(obj, target):
    obj.rotation_euler = (Vector(target) - obj.location).to_track_quat("-Z", "Y").to_euler()

def light(name, body, stop):
    pos = struct.unpack_from("<3f", data, body)
    colour, spot = (1, 1, 1), None
    for cid, b, s in chunks(data, body + 12, stop):
        if cid == 0x0011:
            colour = tuple(c / 255 for c in data[b:b + 3])
        elif cid == 0x0010:
            colour = struct.unpack_from("<3f", data, b)
        elif cid == 0x4610:
            spot = struct.unpack_from("<5f", data, b)
    lamp = bpy.data.lights.new(name, "SPOT" if spot else "POINT")
    lamp.color = colour
    lamp.energy = 1000
    obj = bpy.data.objects.new(name, lamp)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = pos
    if spot:
        hotspot, falloff = spot[3], spot[4]
        lamp.spot_size = math.radians(falloff)
        lamp.spot_blend = 1 - hotspot / falloff
        aim(obj, spot[:3])

def camera(name, body):
    px, py, pz, tx, ty, tz, bank, lens = struct.unpack_from("<8f", data, body)
    cam = bpy.data.cameras.new(name)
    cam.lens = lens
    obj = bpy.data.objects.new(name, cam)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = (px, py, pz)
    aim(obj, (tx, ty, tz))

walk(0, len(data))
bpy.context.scene.render.resolution_x = 640
bpy.context.scene.render.resolution_y = 400
bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_lights=True, export_cameras=True)
