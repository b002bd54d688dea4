"use strict";
// The page of one supply: figures from the owner's stream, each with its age,
// sets sent with the page's token. Nothing is fetched from anywhere else.
(function () {
  const staleAfterMs = 2000; // a figure older than this is greyed
  const chartSpanS = 300;    // the chart shows the last five minutes
  let token = document.querySelector('meta[name="voltiqon-token"]').content;
  // This browser may only watch (another machine, and the owner says so).
  const watchOnlyHere = document.querySelector('meta[name="voltiqon-watch-only"]').content === "true";
  let latest = null;         // the last figures, and when they came
  let receivedAt = 0;
  let connected = false;
  let source = null;
  const started = performance.now();
  // For the browser test and the benchmark: how long from a reading to its
  // being shown, on one machine's clock.
  window.voltiqonShown = { count: 0, latenciesMs: [] };

  const $ = (id) => document.getElementById(id);
  const figures = {
    measuredVolts: 2, measuredAmps: 3, measuredWatts: 2, setVolts: 2, setAmps: 3,
    logChargeAmpereHours: 4, logEnergyWattHours: 4,
  };

  let chart = null;
  if (window.Chart) {
    chart = new Chart($("chart"), {
      type: "line",
      data: { datasets: [
        { label: "Voltage (V)", data: [], borderColor: "#c33", yAxisID: "volts", pointRadius: 0, borderWidth: 2 },
        { label: "Current (A)", data: [], borderColor: "#36c", yAxisID: "amps", pointRadius: 0, borderWidth: 2 },
      ] },
      options: {
        animation: false, maintainAspectRatio: false, parsing: false, normalized: true, spanGaps: false,
        scales: {
          x: { type: "linear", title: { display: true, text: "s" } },
          volts: { type: "linear", position: "left", beginAtZero: true, title: { display: true, text: "V" } },
          amps: { type: "linear", position: "right", beginAtZero: true, grid: { drawOnChartArea: false },
                  title: { display: true, text: "A" } },
        },
      },
    });
  } else {
    $("chartMissing").hidden = false;
  }

  function ageOf(figure) {
    return figure.ageMs + latest.sinceMs + (performance.now() - receivedAt);
  }

  function ageText(ms) {
    if (ms < 1000) return "now";
    if (ms < 60000) return (ms / 1000).toFixed(0) + " s ago";
    return (ms / 60000).toFixed(0) + " min ago";
  }

  function showFigure(name, decimals) {
    const element = $(name);
    const ageElement = $(name + "Age");
    const figure = latest && latest.figures[name];
    if (!figure) {
      element.textContent = "--";
      if (ageElement) ageElement.textContent = "";
      element.classList.add("stale");
      return;
    }
    const age = ageOf(figure);
    element.textContent = figure.value.toFixed(decimals);
    // A figure that is not current is never shown as if it were.
    element.classList.toggle("stale", !connected || age > staleAfterMs);
    if (ageElement) ageElement.textContent = connected ? ageText(age) : "owner lost, " + ageText(age);
  }

  function showAll() {
    if (!latest) return;
    const f = latest.figures;
    for (const name in figures) showFigure(name, figures[name]);
    $("limitVolts").textContent = f.limitVolts.toFixed(2);
    $("limitAmps").textContent = f.limitAmps.toFixed(3);
    const output = $("output");
    const on = f.outputOn && f.outputOn.value === 1;
    output.textContent = f.outputOn ? (on ? "Output ON" : "Output OFF") : "Output --";
    output.classList.toggle("on", on);
    output.disabled = !connected || !f.outputOn || (f.watchOnly || watchOnlyHere);
    const outputAge = f.outputOn ? ageOf(f.outputOn) : 0;
    output.classList.toggle("stale", !connected || (f.outputOn && outputAge > staleAfterMs));
    $("outputOnAge").textContent = f.outputOn ? ageText(outputAge) : "";
    const lamp = $("lamp");
    lamp.classList.toggle("answering", connected && f.answering);
    lamp.classList.toggle("silent", connected && !f.answering);
    $("lampText").textContent = !connected ? "Lost the owner: reconnecting…"
      : f.answering ? "The supply answers" : "The supply is silent";
    $("reader").textContent = f.reader !== "poll" ? "Figures as the " + f.reader + " reads them" : "";
    for (const id of ["voltageField", "currentField", "voltageSet", "currentSet"]) $(id).disabled = (f.watchOnly || watchOnlyHere);
    if ((f.watchOnly || watchOnlyHere)) $("message").textContent = "This page may only watch.";
  }

  function addToChart(f) {
    if (!chart) return;
    const t = (performance.now() - started) / 1000;
    const [volts, amps] = chart.data.datasets;
    // A missing reading leaves a gap, never a made-up point.
    volts.data.push({ x: t, y: f.measuredVolts ? f.measuredVolts.value : null });
    amps.data.push({ x: t, y: f.measuredAmps ? f.measuredAmps.value : null });
    for (const set of [volts, amps]) while (set.data.length && set.data[0].x < t - chartSpanS) set.data.shift();
    chart.options.scales.x.min = Math.max(0, t - chartSpanS);
    chart.options.scales.x.max = t;
    chart.update("none");
  }

  function connect() {
    source = new EventSource("events");
    source.onmessage = (event) => {
      const message = JSON.parse(event.data);
      // An owner that started again has a new token: take it.
      token = message.figures.token;
      const changed = !latest || latest.figures.measuredVolts?.ageMs !== message.figures.measuredVolts?.ageMs
        || JSON.stringify(latest.figures) !== JSON.stringify(message.figures);
      latest = message;
      receivedAt = performance.now();
      connected = true;
      const unit = message.figures.unit;
      $("unit").textContent = unit.model ? unit.model : "No unit identified";
      $("port").textContent = unit.port ? "on " + unit.port : "";
      showAll();
      if (changed) addToChart(message.figures);
      const reading = message.figures.measuredVolts;
      // Each reading counted once, when it first comes; later events carry
      // it on beside other figures.
      const readAt = reading ? message.publishedAtMs - reading.ageMs : null;
      if (reading && Math.abs(readAt - (window.voltiqonShown.lastReadAt || 0)) > 1) {
        window.voltiqonShown.lastReadAt = readAt;
        const shown = window.voltiqonShown;
        shown.receivedMs = shown.receivedMs || [];
        shown.receivedMs.push(Date.now() - readAt);
        if (shown.receivedMs.length > 1000) shown.receivedMs.shift();
        requestAnimationFrame(() => {
          shown.count += 1;
          shown.latenciesMs.push(Date.now() - readAt);
          if (shown.latenciesMs.length > 1000) shown.latenciesMs.shift();
        });
      }
    };
    source.onerror = () => {
      connected = false;
      showAll();
      if (!latest) $("lampText").textContent = "Lost the owner: reconnecting…";
      // A refused stream (too many viewers) is not tried again by the
      // browser itself.
      if (source.readyState === EventSource.CLOSED) {
        source.close();
        setTimeout(connect, 2000);
      }
    };
  }

  async function set(what, value) {
    const message = $("message");
    message.classList.remove("done");
    try {
      const reply = await fetch("set", {
        method: "POST",
        headers: { "X-Voltiqon-Token": token, "Content-Type": "text/plain" },
        body: what + "=" + value,
        credentials: "same-origin",
        cache: "no-store",
      });
      const type = reply.headers.get("Content-Type") || "";
      const outcome = type.startsWith("application/json") ? await reply.json()
        : { ok: false, message: (await reply.text()).trim() };
      message.textContent = outcome.ok ? "Set." : outcome.message;
      message.classList.toggle("done", outcome.ok);
    } catch (error) {
      message.textContent = "The owner cannot be reached.";
    }
  }

  function onSubmit(form, field, what) {
    $(form).addEventListener("submit", (event) => {
      event.preventDefault();
      const text = $(field).value.trim();
      if (!/^\d+(\.\d*)?$|^\.\d+$/.test(text)) {
        $("message").classList.remove("done");
        $("message").textContent = "Not a number: " + text;
        return;
      }
      set(what, text);
    });
  }
  onSubmit("voltageForm", "voltageField", "voltage");
  onSubmit("currentForm", "currentField", "current");
  $("output").addEventListener("click", () => {
    const on = latest && latest.figures.outputOn && latest.figures.outputOn.value === 1;
    set("output", on ? "off" : "on");
  });
  setInterval(showAll, 250);
  connect();
})();
