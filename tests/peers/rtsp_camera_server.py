#!/usr/bin/python3
"""Network cameras on loopback for the tests: three RTSP servers (no authentication, Basic,
Digest) in one process, each with the same mounts of SMPTE test bars:

  /h264     H.264 (x264, zero latency, a key frame every 15 pictures)
  /mjpeg    Motion JPEG
  /nomedia  answers DESCRIBE, SETUP and PLAY, sends the one picture that the server needs to
            answer PLAY, then nothing more

Usage: rtsp_camera_server.py [--ports OPEN,BASIC,DIGEST] [--user U --password P]
Ports of 0 are chosen by the system. Once every server listens, one line goes to stdout:
"PORTS <open> <basic> <digest>". The process runs until it is signalled.
"""

import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

BARS = ("videotestsrc pattern=smpte is-live=true "
        "! video/x-raw,width=320,height=240,framerate=15/1,format=I420")

MOUNTS = {
    "/h264": "( " + BARS + " ! x264enc tune=zerolatency speed-preset=ultrafast "
             "key-int-max=15 bframes=0 ! video/x-h264,profile=baseline "
             "! rtph264pay name=pay0 pt=96 config-interval=1 )",
    "/mjpeg": "( " + BARS + " ! jpegenc quality=85 ! rtpjpegpay name=pay0 pt=26 )",
    "/nomedia": "( " + BARS + " ! jpegenc quality=85 ! identity name=gate "
                "! rtpjpegpay name=pay0 pt=26 )",
}


def on_media_configure(_factory, media):
    """/nomedia (marked by its "gate" element): the payloader's first two packet lists go
    through (the server needs them to answer PLAY; the client gets one picture of them); every
    later one is dropped."""
    if media.get_element().get_by_name("gate") is None:
        return
    pay = media.get_element().get_by_name("pay0")
    seen = [0]

    def probe(_pad, _info):
        seen[0] += 1
        return Gst.PadProbeReturn.OK if seen[0] <= 2 else Gst.PadProbeReturn.DROP

    pay.get_static_pad("src").add_probe(
        Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, probe)


def make_server(port, auth_kind, user, password):
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(port))
    mounts = server.get_mount_points()
    for path, launch in MOUNTS.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch)
        factory.set_shared(False)
        if path == "/nomedia":
            factory.connect("media-configure", on_media_configure)
        if auth_kind != "open":
            factory.add_role_from_structure(Gst.Structure.from_string(
                "camera, media.factory.access=(boolean)true, "
                "media.factory.construct=(boolean)true")[0])
        mounts.add_factory(path, factory)
    if auth_kind != "open":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "camera")
        if auth_kind == "basic":
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
        else:
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
            auth.add_digest(user, password, token)
        server.set_auth(auth)
    if server.attach(None) == 0:
        sys.exit("cannot listen on port %s" % port)
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports", default="0,0,0")
    parser.add_argument("--user", default="camera user")
    parser.add_argument("--password", default="secret")
    args = parser.parse_args()
    Gst.init(None)
    ports = [int(p) for p in args.ports.split(",")]
    servers = [make_server(port, kind, args.user, args.password)
               for port, kind in zip(ports, ("open", "basic", "digest"))]
    print("PORTS %s" % " ".join(str(s.get_bound_port()) for s in servers), flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
