#!/usr/bin/env python3
"""Serves the site folder on 127.0.0.1 with the headers the page needs.

The program runs on a worker with memory shared between threads, which a
browser allows only to a cross-origin isolated page: every response carries
Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy:
require-corp. Usage: serve.py SITE_FOLDER [--port N] (0: any free port).
Prints the URL, then serves until stopped.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.data': 'application/octet-stream'}

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('site')
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--verbose', action='store_true')
    options = parser.parse_args()
    handler = functools.partial(Handler, directory=options.site)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', options.port), handler)
    server.verbose = options.verbose
    print('http://127.0.0.1:%d/' % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
