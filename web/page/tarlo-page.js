// The page around the show: data loading, the start button (browsers start
// sound only after a user gesture), canvas drawing, keys, WebAudio output,
// the message overlay, full screen and the status line.
//
// "?capture=FPS,SEED,N,N,..." runs the page's capture mode instead: no
// sound output, the show clock advanced one frame step per loop turn, and
// the listed frames (numbered from 1 after the music started) kept in
// `tarloFrames` as base64 RGB. `tarloState` tells a test where the page is:
// "loading", "ready", "running", "ended", "failed".
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const startButton = $("start");
  const fullButton = $("fullscreen");
  const dataFiles = ["tarlo.dat", "7davora2.xm"];
  const sampleRate = 44100;
  const processorFrames = 2048;

  const params = new URLSearchParams(location.search);
  const capture = params.get("capture");
  let wanted = new Set();
  let audio = null;

  window.tarloState = "loading";
  window.tarloFrames = {};

  const Module = (window.Module = {
    noInitialRun: true,
    arguments: [],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    preRun: [loadData],
    onRuntimeInitialized: ready,
    onExit: (code) => ended(code),
    onAbort: (what) => fail("Error!", String(what)),
  });

  if (capture) {
    const [fps, seed, ...frames] = capture.split(",").map(Number);
    wanted = new Set(frames);
    Module.tarloCapture = { fps, seed, last: Math.max(...frames) };
    Module.tarloWaitFrame = (wake) => setTimeout(wake, 0);
    Module.tarloFrame = (number, rgb) => {
      if (!wanted.has(number)) return;
      let text = "";
      for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
      window.tarloFrames[number] = btoa(text);
    };
  } else {
    Module.tarloWaitFrame = (wake) => requestAnimationFrame(() => wake());
    Module.tarloAudioMs = () => (audio ? audio.currentTime * 1000 : silentMs());
  }

  // Without sound (no audio context, or the browser keeps it suspended) the
  // wall clock paces the music, rendered and dropped, so rows still come.
  let silentStart = 0, silentFrames = 0;
  function silentMs() { return silentStart ? performance.now() - silentStart : 0; }
  function playSilently() {
    if (audio) audio.close();
    audio = null;
    silentStart = performance.now();
    setInterval(() => {
      const due = Math.floor(silentMs() * sampleRate / 1000);
      if (due > silentFrames) Module._tarlo_web_audio_render(due - silentFrames);
      silentFrames = due;
    }, 10);
  }

  Module.tarloDraw = (rgba, width, height) => {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
  };

  Module.tarloMessage = (caption, text) => {
    $("message-caption").textContent = caption;
    $("message-text").textContent = text;
    $("message").hidden = false;
  };

  function loadData() {
    for (const name of dataFiles) {
      Module.addRunDependency(name);
      fetch(name)
        .then((r) => {
          if (!r.ok) throw new Error(name + ": " + r.status + " " + r.statusText);
          return r.arrayBuffer();
        })
        .then((bytes) => {
          Module.FS.writeFile("/" + name, new Uint8Array(bytes));
          Module.removeRunDependency(name);
        })
        .catch((e) => fail("Error!", "The show's data could not be loaded: " + e.message));
    }
  }

  function ready() {
    window.tarloState = "ready";
    if (capture) {
      start();
      return;
    }
    startButton.disabled = false;
    startButton.textContent = "Start";
  }

  function startAudio() {
    try {
      audio = new AudioContext({ sampleRate });
    } catch (e) {
      console.warn("no sound: " + e.message);
      playSilently();
      return;
    }
    if (audio.state !== "running") {
      console.warn("the browser holds the sound back; the show plays silently");
      playSilently();
      return;
    }
    const node = audio.createScriptProcessor(processorFrames, 0, 2);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const left = out.getChannelData(0), right = out.getChannelData(1);
      const frames = out.length;
      const at = Module._tarlo_web_audio_render(frames);
      if (!at) {
        left.fill(0);
        right.fill(0);
        return;
      }
      const samples = Module.HEAP16.subarray(at >> 1, (at >> 1) + frames * 2);
      for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
    };
    node.connect(audio.destination);
  }

  function start() {
    if (window.tarloState !== "ready") return;
    window.tarloState = "running";
    if (!capture) {
      startAudio();
      startButton.hidden = true;
      fullButton.hidden = false;
      $("controls").classList.add("running");
      canvas.focus();
      setInterval(showStatus, 100);
    }
    Module.FS.chdir("/");
    try {
      Module.callMain(Module.arguments);
    } catch (e) {
      if (!(e && e.name === "ExitStatus") && e !== "unwind") fail("Error!", String(e));
    }
  }

  function showStatus() {
    if (window.tarloState !== "running") return;
    const p = Module._tarlo_web_position();
    const hex = (v) => v.toString(16).padStart(2, "0");
    const entry = Module._tarlo_web_entry();
    $("status").textContent = hex((p >> 8) & 0xff) + "/" + hex(p & 0xff) + "  " +
      (Module._tarlo_web_show_ms() / 1000).toFixed(3) + " sec  entry " + entry;
  }

  function ended(code) {
    if (window.tarloState === "failed") return;
    window.tarloState = code === 0 ? "ended" : "failed";
    if (audio) audio.close();
    $("status").textContent = code === 0 ? "The end." : "The show stopped (exit code " + code + ").";
  }

  function fail(caption, text) {
    window.tarloState = "failed";
    Module.tarloMessage(caption, text);
  }

  const keyCodes = new Set(["Escape", "Backspace", "Tab", "Enter", "NumpadEnter", "Space",
                            "ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown"]);
  function showKey(code) { return /^(Key[A-Z]|Digit[0-9]|F([1-9]|1[0-2]))$/.test(code) || keyCodes.has(code); }
  function sendKey(event, down) {
    if (window.tarloState !== "running" || capture || !showKey(event.code)) return;
    // F11 and the like stay the browser's; the show's keys are the show's.
    if (!/^F\d+$/.test(event.code)) event.preventDefault();
    Module.ccall("tarlo_web_key", null, ["string", "number"], [event.code, down]);
  }
  window.addEventListener("keydown", (e) => { if (!e.repeat) sendKey(e, 1); });
  window.addEventListener("keyup", (e) => sendKey(e, 0));
  window.addEventListener("focus", () => window.tarloState === "running" && Module.ccall("tarlo_web_key", null, ["string", "number"], ["", 1]));
  window.addEventListener("blur", () => window.tarloState === "running" && Module.ccall("tarlo_web_key", null, ["string", "number"], ["", 0]));
  document.addEventListener("fullscreenchange", () => window.tarloState === "running" && Module.ccall("tarlo_web_key", null, ["string", "number"], ["", 2]));

  // An exit from inside the loop (Escape, the capture's end) leaves from a
  // resumed frame wait, outside callMain: its ExitStatus arrives here.
  window.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    if (reason && reason.name === "ExitStatus") {
      event.preventDefault();
      ended(reason.status);
    }
  });

  startButton.addEventListener("click", start);
  fullButton.addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $("stage").requestFullscreen().catch((e) => console.warn("full screen refused: " + e.message));
  });
})();
