#!/usr/bin/python3
# A third-party RTSP server for the stream library's tests: GStreamer's
# gst-rtsp-server with its default settings, serving an H.264 elementary
# stream file and a G.711 mu-law file at rtsp://127.0.0.1:PORT/1 (the path
# the library asks for channel 1). Each client gets the files from their
# start. The port is the system's choice; the first line on stdout is
# "gst-rtsp-server listening on 127.0.0.1:PORT". Runs until SIGTERM.
#
#   gst_rtsp_server.py VIDEO.h264 AUDIO.mulaw
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gst_rtsp_server.py VIDEO.h264 AUDIO.mulaw")
    video, audio = sys.argv[1], sys.argv[2]
    Gst.init(None)

    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( filesrc location=\"%s\" ! video/x-h264,stream-format=byte-stream,framerate=25/1 ! h264parse "
        "! rtph264pay name=pay0 pt=96 "
        "filesrc location=\"%s\" ! rawaudioparse use-sink-caps=false format=mulaw sample-rate=8000 num-channels=1 "
        "! rtppcmupay name=pay1 )" % (video, audio))

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    server.get_mount_points().add_factory("/1", factory)
    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        sys.exit("gst-rtsp-server: cannot listen")
    # SIGTERM ends the loop from the moment the port is known.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("gst-rtsp-server listening on 127.0.0.1:%d" % server.get_bound_port(), flush=True)
    loop.run()


if __name__ == "__main__":
    main()
