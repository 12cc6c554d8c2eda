// JavaScript the program links in. SDL, built outside Emscripten, calls helpers of Emscripten's
// own library that nothing else pulls in: autoResumeAudioContext resumes the sound on the first
// tap (browsers start audio suspended), dynCall runs SDL's callbacks.
mergeInto(LibraryManager.library, {
  farm_web_library_deps__deps: ['$autoResumeAudioContext', '$dynCall'],
  farm_web_library_deps: function () {},
});
