"use strict";
// The player's own plan in report.html: any bankroll and hours typed, every setting's figures at once, from
// the sessions the page holds. The figures are those the backtester's own plan module finds, to the last
// bit: the same whole numbers (cents, hundredths of a second), the same double operations in the same
// order, exact sums as BigInt where a double would round.
const quorvanePlan = (() => {
  const data = JSON.parse(document.getElementById("plan-data").textContent);
  const constants = data.constants;
  const Z = constants.z;

  // [unit, base64 of zigzag varints]: the values are the varints' times the unit.
  function decoded([unit, text]) {
    const bytes = atob(text);
    const values = [];
    let value = 0, scale = 1;
    for (let index = 0; index < bytes.length; index++) {
      const byte = bytes.charCodeAt(index);
      value += (byte & 127) * scale;
      if (byte < 128) {
        values.push((value % 2 === 1 ? -(value + 1) / 2 : value / 2) * unit);
        value = 0;
        scale = 1;
      } else {
        scale *= 128;
      }
    }
    return values;
  }

  const settings = data.rows.map(row => ({nets: decoded(row.nets), lowest: decoded(row.lowest),
                                          times: decoded(row.times)}));

  // --- the sample statistics --------------------------------------------------------------------------

  function percentile(ordered, percent) {
    if (!ordered.length) return NaN;
    const position = (ordered.length - 1) * percent / 100;
    const below = Math.floor(position);
    const above = Math.min(below + 1, ordered.length - 1);
    return ordered[below] + (ordered[above] - ordered[below]) * (position - below);
  }

  const cdfs = new Map();

  // k -> P(X <= k), X binomial: each count's chance relative to the most likely count's, by the ratio of
  // neighbours, outward until negligible, summed from the lowest count up, over their total.
  function binomialCdf(trials, chance) {
    const key = `${trials}:${chance}`;
    if (cdfs.has(key)) return cdfs.get(key);
    const odds = chance / (1 - chance);
    const mode = Math.min(trials, Math.floor((trials + 1) * chance));
    const below = [];
    let weight = 1, k = mode;
    while (k > 0) {
      weight = weight * k / (trials - k + 1) / odds;
      if (weight < constants.negligible) break;
      below.push(weight);
      k -= 1;
    }
    const first = mode - below.length;
    const weights = below.reverse();
    weights.push(1);
    weight = 1;
    k = mode;
    while (k < trials) {
      weight = weight * (trials - k) / (k + 1) * odds;
      if (weight < constants.negligible) break;
      weights.push(weight);
      k += 1;
    }
    const last = first + weights.length - 1;
    const cumulative = [];
    let total = 0;
    for (const each of weights) {
      total += each;
      cumulative.push(total);
    }
    const atMost = count => count < first ? 0 : count >= last ? 1 : cumulative[count - first] / total;
    cdfs.set(key, atMost);
    return atMost;
  }

  // The percentile with the order statistics between which it lies with at least 95% confidence.
  function quantileInterval(values, percent) {
    const count = values.length;
    if (!count) return [NaN, NaN, NaN];
    const ordered = Float64Array.from(values).sort();
    const below = binomialCdf(count, percent / 100);
    let lowRank = null, highRank = null;
    for (let k = 1; k <= count; k++) {
      if (below(k - 1) <= 0.025) lowRank = k;
      if (highRank === null && below(k - 1) >= 0.975) highRank = k;
    }
    return [percentile(ordered, percent), lowRank === null ? NaN : ordered[lowRank - 1],
            highRank === null ? NaN : ordered[highRank - 1]];
  }

  function wilson(successes, trials) {
    if (trials === 0) return [NaN, 0, 1];
    const share = successes / trials;
    const z2 = Z * Z;
    const centre = (share + z2 / (2 * trials)) / (1 + z2 / trials);
    const half = Z / (1 + z2 / trials) * Math.sqrt(share * (1 - share) / trials + z2 / (4 * trials * trials));
    return [share, share === 0 ? 0 : Math.max(0, centre - half), share === 1 ? 1 : Math.min(1, centre + half)];
  }

  // The mean with its normal interval, from exact sums turned into doubles once.
  function mean(values) {
    const count = values.length;
    if (!count) return [NaN, NaN, NaN];
    let total = 0n, squares = 0n;
    for (const value of values) {
      const exact = BigInt(value);
      total += exact;
      squares += exact * exact;
    }
    const centre = Number(total) / count;
    if (count === 1) return [centre, NaN, NaN];
    const spread = BigInt(count) * squares - total * total;
    const half = Z * Math.sqrt(Number(spread) / (count - 1)) / count;
    return [centre, centre - half, centre + half];
  }

  // --- the plan ---------------------------------------------------------------------------------------

  function cut(times, hours) {
    const limit = hours * constants.centisecondsAnHour;
    const plans = [];
    let first = 0, elapsed = 0;
    for (let index = 0; index < times.length; index++) {
      elapsed += times[index];
      if (elapsed >= limit) {
        plans.push([first, index + 1]);
        first = index + 1;
        elapsed = 0;
      }
    }
    return plans;
  }

  function played(sessions, first, past, bankroll) {
    let total = 0;
    for (let index = first; index < past; index++) {
      if (total + sessions.lowest[index] <= -bankroll) return [-bankroll, true];
      total += sessions.nets[index];
    }
    return [total, false];
  }

  const inMoney = ([value, low, high]) => [value / constants.cents, low / constants.cents, high / constants.cents];

  function sessionsNeeded(sessions, hours, plans, used) {
    const fewest = constants.fewest;
    if (plans) return Number((BigInt(fewest * used) + BigInt(plans) - 1n) / BigInt(plans));
    const spent = sessions.times.reduce((sum, time) => sum + time, 0);
    if (!spent) return null;
    return Math.ceil(fewest * (hours * constants.centisecondsAnHour) * sessions.times.length / spent);
  }

  // A setting's figures for a bankroll in cents and a number of hours.
  function planFigures(sessions, bankroll, hours) {
    const plans = cut(sessions.times, hours);
    const outcomes = plans.map(([first, past]) => played(sessions, first, past, bankroll));
    const nets = outcomes.map(([net]) => net);
    const count = plans.length;
    const enough = count >= constants.fewest;
    const held = plans.map(([first, past]) => past - first);
    const used = held.reduce((sum, each) => sum + each, 0);
    const orderedHeld = Float64Array.from(held).sort();
    const spread = percent => enough ? inMoney(quantileInterval(nets, percent)) : null;
    return {
      finished: sessions.times.length, plans: count,
      held: {mean: count ? used / count : NaN, median: enough ? percentile(orderedHeld, 50) : null,
             p5: enough ? percentile(orderedHeld, 5) : null, p95: enough ? percentile(orderedHeld, 95) : null},
      net: inMoney(mean(nets)),
      median: spread(50), p5: spread(5), p95: spread(95),
      ahead: wilson(nets.filter(net => net > 0).length, count),
      runsOut: wilson(outcomes.filter(([, ranOut]) => ranOut).length, count),
      sessionsNeeded: enough ? null : sessionsNeeded(sessions, hours, count, used),
      tooFew: !enough,
    };
  }

  // --- what the player types ----------------------------------------------------------------------------

  // A bankroll to the cent, in cents, or null.
  function bankrollCents(text) {
    const found = /^\s*(\d+)(?:\.(\d{0,2}))?\s*$/.exec(text);
    if (!found) return null;
    const cents = Number(found[1]) * constants.cents + Number((found[2] || "").padEnd(2, "0"));
    return cents >= 1 && cents <= constants.mostCents ? cents : null;
  }

  function hoursOf(text) {
    if (!/^\s*(\d+(\.\d*)?|\.\d+)\s*$/.test(text)) return null;
    const hours = Number(text);
    return hours > 0 && hours <= constants.mostHours ? hours : null;
  }

  // --- the figures shown --------------------------------------------------------------------------------

  const money = value => {
    if (Number.isNaN(value)) return "n/a";
    const text = value.toFixed(2);
    return text === "-0.00" ? "0.00" : text;
  };
  const percent = value => Number.isNaN(value) ? "n/a" : `${(100 * value).toFixed(1)}%`;
  const count = value => Number.isInteger(value) ? String(value) : value.toFixed(1);
  const hoursText = hours => String(hours);

  function bounds(low, high, show) {
    if (Number.isNaN(low) && Number.isNaN(high)) return "no interval";
    if (Number.isNaN(high)) return `${show(low)} or more`;
    if (Number.isNaN(low)) return `at most ${show(high)}`;
    return `${show(low)} to ${show(high)}`;
  }

  const exact = value => value === null ? "" : String(value);

  function fill(cell, value, shown) {
    cell.dataset.value = exact(value);
    cell.textContent = shown;
  }

  // An estimate with its interval: its value, and the bounds on a line below.
  function fillInterval(cell, interval, show) {
    if (interval === null) {
      for (const name of ["value", "low", "high"]) cell.dataset[name] = "";
      cell.textContent = "too few plans";
      return;
    }
    const [value, low, high] = interval;
    cell.dataset.value = exact(value);
    cell.dataset.low = exact(low);
    cell.dataset.high = exact(high);
    cell.textContent = show(value);
    if (!Number.isNaN(value)) {
      const small = document.createElement("small");
      small.textContent = bounds(low, high, show);
      cell.append(document.createElement("br"), small);
    }
  }

  // The median sessions a plan holds, with the 5th and 95th percentiles and the mean below it.
  function showHeld(cell, held) {
    cell.dataset.value = exact(held.median);
    cell.dataset.low = exact(held.p5);
    cell.dataset.high = exact(held.p95);
    cell.dataset.mean = exact(held.mean);
    const mean = Number.isNaN(held.mean) ? "n/a" : held.mean.toFixed(1);
    const small = document.createElement("small");
    if (held.median === null) {
      cell.textContent = `${mean} on average`;
      small.textContent = "too few plans for percentiles";
    } else {
      cell.textContent = count(held.median);
      small.textContent = `5th ${count(held.p5)}, 95th ${count(held.p95)}; mean ${mean}`;
    }
    cell.append(document.createElement("br"), small);
  }

  function tooFewText(found, hours) {
    if (!found.tooFew) return "";
    if (found.finished === 0) return "no session finished: there is no plan to read";
    const made = found.plans
      ? `${found.finished} finished sessions make ${found.plans} plan(s) of ${hoursText(hours)} hour(s), too few for ` +
        "a 5th and 95th percentile"
      : `${found.finished} finished sessions do not last ${hoursText(hours)} hour(s) in all: not one plan`;
    if (found.sessionsNeeded === null) {
      return `${made}; these sessions take no time at the table, so no plan of hours can be cut from them`;
    }
    return `${made}; about ${found.sessionsNeeded} sessions would give ${constants.fewest} plans`;
  }

  // The same, said in a few words for a row of the table.
  function tooFewShort(found) {
    if (!found.tooFew) return "";
    if (found.sessionsNeeded === null) return "no plan can be cut";
    return `too few plans: about ${found.sessionsNeeded} sessions would give ${constants.fewest}`;
  }

  function show(place, found, hours, full) {
    const cell = name => place.querySelector(`[data-figure="${name}"]`);
    fill(cell("plans"), found.plans, `${found.plans} from ${found.finished} sessions`);
    showHeld(cell("held"), found.held);
    fillInterval(cell("net"), found.net, money);
    for (const name of ["median", "p5", "p95"]) fillInterval(cell(name), found[name], money);
    fillInterval(cell("ahead"), found.ahead, percent);
    fillInterval(cell("runs-out"), found.runsOut, percent);
    fill(cell("sessions-needed"), found.sessionsNeeded, full ? tooFewText(found, hours) : tooFewShort(found));
  }

  function clear(place) {
    for (const cell of place.querySelectorAll("[data-figure]")) {
      for (const name of ["value", "low", "high", "mean"]) delete cell.dataset[name];
      cell.textContent = "";
    }
  }

  const bankrollInput = document.getElementById("plan-bankroll");
  const hoursInput = document.getElementById("plan-hours");
  const settingInput = document.getElementById("plan-setting");
  const problem = document.getElementById("plan-problem");
  const selected = document.getElementById("plan-selected");
  const rows = [...document.querySelectorAll("#plan-table tbody tr")];

  function update() {
    const bankroll = bankrollCents(bankrollInput.value);
    const hours = hoursOf(hoursInput.value);
    const problems = [];
    if (bankroll === null) {
      problems.push(`the bankroll is an amount to the cent, from 0.01 to ${constants.mostCents / constants.cents}, ` +
                    "e.g. 300 or 250.50");
    }
    if (hours === null) {
      problems.push(`the hours are a number above 0 and at most ${constants.mostHours}, e.g. 10 or 2.5`);
    }
    problem.textContent = problems.join("; ");
    problem.hidden = !problems.length;
    if (problems.length) {
      clear(selected);
      rows.forEach(clear);
      return;
    }
    const every = settings.map(sessions => planFigures(sessions, bankroll, hours));
    show(selected, every[Number(settingInput.value)], hours, true);
    rows.forEach((row, index) => show(row, every[index], hours, false));
  }

  for (const input of [bankrollInput, hoursInput, settingInput]) {
    input.addEventListener("input", update);
    input.addEventListener("change", update);
  }
  document.getElementById("plan-form").addEventListener("submit", event => event.preventDefault());
  update();
  return {planFigures, quantileInterval, binomialCdf, wilson, mean, decoded, settings};
})();
