// The service worker of the web build: on install it caches every file of this build (the list
// and the version are written in by the build), so later visits start the game with no network.
// Each build has its own cache, named by a digest of its files: a page is served wholly by the
// worker that controlled it from its start, and a new worker takes over only when no page of the
// old one is open, so a visit never mixes files of two builds. Caches of older builds are deleted
// when a new one starts.
"use strict";

const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = "fletchway-" + VERSION;

self.addEventListener("install", (event) => {
    event.waitUntil(
        caches.open(CACHE).then((cache) =>
            Promise.all(
                FILES.map((file) =>
                    // Revalidated with the server, so an older copy in the HTTP cache is never taken.
                    fetch(new Request(file, {cache: "no-cache"})).then((response) => {
                        if (!response.ok) throw new Error("cannot cache " + file + ": HTTP " + response.status);
                        return cache.put(file, response);
                    }),
                ),
            ),
        ),
    );
});

self.addEventListener("activate", (event) => {
    event.waitUntil(
        caches
            .keys()
            .then((names) =>
                Promise.all(
                    names.filter((name) => name.startsWith("fletchway-") && name !== CACHE).map((name) => caches.delete(name)),
                ),
            ),
    );
});

self.addEventListener("fetch", (event) => {
    if (event.request.method !== "GET") return;
    event.respondWith(
        caches
            .open(CACHE)
            .then((cache) => cache.match(event.request, {ignoreSearch: true}))
            .then((hit) => hit || fetch(event.request)),
    );
});
