// Runs in the page: presses play from an animation frame, then collects the intervals between
// animation frames for `duration` ms beside the page's own frame loop. An expression: the
// benchmark calls it with the duration.
async (duration) => {
  const content = document.getElementById('scrollContent');
  const intervals = [];
  const before = content.style.transform;
  await new Promise((resolve) => {
    let first = null;
    let last = null;
    const step = (now) => {
      if (last !== null) intervals.push(now - last);
      else first = now;
      last = now;
      if (now - first < duration) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame((now) => {
      document.getElementById('playPauseBtn').click();
      step(now);
    });
  });
  return {
    intervals, before, after: content.style.transform,
    playing: !document.body.classList.contains('editing'),
    viewport: [innerWidth, innerHeight],
  };
}
