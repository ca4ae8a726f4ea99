import { useEffect, useState } from 'react';

/** Windows narrower than this get the narrow arrangements. */
export const NARROW_BELOW_PX = 768;

const isNarrow = () => window.innerWidth < NARROW_BELOW_PX;

/** Whether the window is narrow, read at mount and again at every resize. */
export function useIsMobile(): boolean {
  const [narrow, setNarrow] = useState(isNarrow);
  useEffect(() => {
    const onResize = () => {
      setNarrow(isNarrow());
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
    };
  }, []);
  return narrow;
}
